// SPDX-License-Identifier: MIT
// The one open of a file that must be a disk file, and the one loop that writes a text whole,
// for every routine of this folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace morvane {

struct OpenedRegular {
    HANDLE file = INVALID_HANDLE_VALUE;  // open on a disk file, or INVALID_HANDLE_VALUE
    DWORD error = 0;  // when not open: the open's error, or 0 for something no disk file
    BY_HANDLE_FILE_INFORMATION info{};  // of what was opened
};

// Opens `path` for `access` as `disposition` says (OPEN_EXISTING, CREATE_ALWAYS), shared fully
// so that it never stands in the way of the library or the host, and keeps it only where it is
// a file on a disk: a device or a pipe is closed again at once, never read or written.
OpenedRegular OpenRegular(const std::string& path, DWORD access, DWORD disposition,
                          DWORD flags) noexcept;

// Writes `size` bytes whole; false when it could not.
bool WriteAll(HANDLE file, const char* data, std::size_t size) noexcept;

}  // namespace morvane
