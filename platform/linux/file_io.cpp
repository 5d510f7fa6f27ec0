// SPDX-License-Identifier: MIT
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {

// Opens a file and keeps the descriptor only if fstat on it shows a regular file, so the check and
// later use concern the same object. WriteAll loops over short writes on a descriptor its caller
// owns.
OpenedRegular OpenRegular(const std::string& path, int flags, mode_t mode) noexcept {
    OpenedRegular opened;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    if (fstat(fd, &opened.info) != 0) {
        opened.error = errno;
        close(fd);
        return opened;
    }
    if (!S_ISREG(opened.info.st_mode)) {
        close(fd);
        return opened;
    }
    opened.fd = fd;
    return opened;
}

bool WriteAll(int fd, const char* data, std::size_t size) noexcept {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the caller to report.
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        // After 4 of 10 bytes, the next write starts at offset 4 with 6 left.
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace morvane
