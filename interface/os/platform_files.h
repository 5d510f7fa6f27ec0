// SPDX-License-Identifier: MIT
// What the library takes from its platform: the file view of the real exchange directory, and
// the lock that makes callers in separate processes take turns at it. (The traced builds' trace
// file is the platform layer's: morvane/append_line.h.)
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

}  // namespace morvane::os
