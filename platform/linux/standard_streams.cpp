// SPDX-License-Identifier: MIT
#include "morvane/standard_streams.h"

#include <fcntl.h>

#include <cerrno>

namespace morvane {

void FillMissingStandardStreams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free number, which is this one.
            (void)!open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
}

void ReadStandardInputAsBytes() noexcept {}  // no text mode here

}  // namespace morvane
