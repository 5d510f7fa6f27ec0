// SPDX-License-Identifier: MIT
// What both halves of the Windows platform share: owned handles, a directory's identity, and
// the test for a disk file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace morvane::hostsim::os {

// Opened files never stand in the way of another process reading, writing or removing them.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release();
    void reset(HANDLE handle = INVALID_HANDLE_VALUE);
    // Closes now; false when the close reports an error.
    bool close();

private:
    HANDLE handle_;
};

// A directory's identity: its volume and file index.
struct DirectoryId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const DirectoryId& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

// The identity of the directory `path` names, by any spelling; nothing when it is no
// directory.
std::optional<DirectoryId> DirectoryIdOf(const std::string& path);

// Whether an open handle is a disk file: not a directory, a link, a device or a pipe.
bool IsDiskFile(HANDLE file);

// The last error's system message, without its trailing full stop.
std::string LastError();

}  // namespace morvane::hostsim::os
