// SPDX-License-Identifier: MIT
// What the library takes from its platform: the file view of the real exchange directory, the
// lock that makes callers in separate processes take turns at it, and, for the traced builds
// alone, the trace file.
#pragma once

#include <cstdint>
#include <string>

#include "exchange_files.h"

namespace morvane::os {

// The platform's file view; its `self` is unused.
const ExchangeFiles& PlatformFiles() noexcept;

// Registers, once per process, what a fork() must do so that the child starts free of its
// parent's turns: `before` and `inParent` bracket the fork, `inChild` runs in the child after
// the child has dropped its copy of any held ProcessLock. Nothing to do where there is no fork.
void OnFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept;

// Makes callers in separate processes of the same user take turns at one exchange directory.
// It leaves nothing in the directory, and the system releases it when its holder dies.
class ProcessLock {
public:
    // Waits without limit for the directory's turn. A directory that cannot be locked (one that
    // is missing) is not waited for: its exchange then fails on its own.
    explicit ProcessLock(const std::string& directory) noexcept;
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    void Release() noexcept;
    int fd_ = -1;
#endif
};

// The trace file of the traced builds (os/*/trace_file.cpp); the shipped library links none of
// it, and reads no environment variable.
namespace trace {

// The file MORVANE_TRACE names, or "" when it is unset or empty.
std::string NamedFile();

// Appends `line` to the file at `path` in one write, so that lines of several processes sharing
// the file never mix. The file is created for its owner alone where there is none (0600 on
// POSIX, the directory's default access on Windows) and never truncated; what is not a regular
// file (a symbolic link, a reparse point, a FIFO, a device) is never written or waited on.
// Anything that fails leaves the line unwritten, in silence.
void AppendLine(const std::string& path, const std::string& line) noexcept;

// The calling process and thread, as the system numbers them.
std::int64_t ProcessId() noexcept;
std::uint64_t ThreadId() noexcept;

}  // namespace trace

}  // namespace morvane::os
