// SPDX-License-Identifier: MIT
// The one open of a file that must be regular, and the one loop that writes a text whole, for
// every routine of this folder.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace morvane {

struct OpenedRegular {
    int fd = -1;          // open on a regular file, or -1
    int error = 0;        // when fd is -1: the open's errno, or 0 for something no regular file
    struct stat info {};  // of what was opened
};

// Opens `path` with `flags` (and `mode` for a file it creates) without blocking, as no
// controlling terminal and closed on exec, and keeps it only where it is a regular file: a FIFO
// or a device at the path is closed again at once, never read, written or waited on.
OpenedRegular OpenRegular(const std::string& path, int flags, mode_t mode = 0) noexcept;

// Writes `size` bytes whole (interrupted writes taken again); false with errno set when it
// could not.
bool WriteAll(int fd, const char* data, std::size_t size) noexcept;

}  // namespace morvane
