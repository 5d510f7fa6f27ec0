// SPDX-License-Identifier: MIT
#include "morvane/stdio_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace morvane {

// Opens an existing file for writing without creating it, refusing a link as the last component;
// CutFile sets its length through the same stream.
std::FILE* OpenToWriteInPlace(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    // fdopen does not truncate, even with "wb", so the old content stays.
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && file == nullptr) {
        close(fd);
    }
    return file;
}

bool CutFile(std::FILE* file, std::size_t size) {
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

}  // namespace morvane
