// SPDX-License-Identifier: MIT
// The file operations of the exchange, one implementation per platform. Nothing here may block
// on a file that is not a regular file: a FIFO or a device at an exchange path must never freeze
// a caller.
#pragma once

#include <cstddef>
#include <string>

namespace morvane::os {

// What stands at an exchange path right now.
enum class FileState {
    Absent,    // nothing there, or a regular file that cannot be opened for reading
    Readable,  // a regular file that can be opened for reading
    Special,   // something that is not a regular file: a FIFO, a device, a socket, a directory
};

FileState Probe(const std::string& path) noexcept;

// True when nothing is left at `path`: it was removed, or there was nothing to remove. False
// when something still stands there, or when that cannot be told (a directory that may not be
// searched, say).
bool Remove(const std::string& path) noexcept;

// Creates or truncates the command file and writes `text` whole, with no line end; false (with
// nothing left at the path that could pass for a command) when any of it fails.
bool WriteWhole(const std::string& path, const char* text) noexcept;

// Reads the first line of a regular file, at most `size - 1` characters, into `line`. Returns
// the number of characters read, 0 for a file with none, or -1 when the file cannot be read.
int ReadFirstLine(const std::string& path, char* line, std::size_t size) noexcept;

// Makes callers in separate processes of the same user take turns at one exchange directory.
// It leaves nothing in the directory, and the system releases it when its holder dies.
// Registers, once per process, what a fork() must do so that the child starts free of its
// parent's turns: `before` and `inParent` bracket the fork, `inChild` runs in the child after
// the child has dropped its copy of any held ProcessLock. Nothing to do where there is no fork.
void OnFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept;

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
