// SPDX-License-Identifier: MIT
#include "standard_streams.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "subcommands.h"

namespace morvane::cli {

void GuardStandardStreams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free number, which is this one.
            (void)!open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
#endif
}

namespace {

int firstWriteError = 0;

}  // namespace

void FlushOutput() {
    const bool wasGood = std::cout.good();
    errno = 0;
    std::cout.flush();
    if (!std::cout.good() && firstWriteError == 0) {
        firstWriteError = wasGood && errno != 0 ? errno : 0;
    }
}

int FinishOutput(int status) {
    FlushOutput();
    bool failed = !std::cout.good();
    int error = firstWriteError;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        failed = true;
        error = error != 0 ? error : errno;
    }
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (!failed) {
        return status;
    }
    std::cerr << "morvanectl: write error: "
              << (error != 0 ? std::strerror(error) : "the output could not be written") << "\n";
    return kExitWriteError;
}

}  // namespace morvane::cli
