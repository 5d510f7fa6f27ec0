// SPDX-License-Identifier: MIT
// One O_APPEND write per line, which the system keeps whole against other appenders, into a
// regular file reached without following a link.
#include "morvane/append_line.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "file_io.h"

namespace morvane {

namespace {

// A write past the caller's file size limit (RLIMIT_FSIZE) raises SIGXFSZ, which would end the
// caller's process: the signal is held off for the write, and taken back if the write raised it.
void WriteOnce(int fd, const std::string& line) noexcept {
    sigset_t fileSize;
    sigset_t before;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    if (pthread_sigmask(SIG_BLOCK, &fileSize, &before) != 0) {
        return;
    }
    sigset_t pending;
    const bool wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    ssize_t wrote = 0;
    do {
        wrote = write(fd, line.data(), line.size());
    } while (wrote < 0 && errno == EINTR);
    if (wrote < 0 && errno == EFBIG && !wasPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&fileSize, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void AppendLine(const std::string& path, const std::string& line) noexcept {
    // Non-blocking, so that a FIFO with no reader fails at once and one with a reader is not
    // waited on; it is then closed unwritten, as is anything but a regular file.
    const int fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600).fd;
    if (fd < 0) {
        return;
    }
    WriteOnce(fd, line);
    close(fd);
}

}  // namespace morvane
