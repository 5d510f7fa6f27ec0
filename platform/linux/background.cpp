// SPDX-License-Identifier: MIT
// Linux: a child in a session of its own, which tells its parent through a pipe once it serves.
#include "morvane/background.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvane {

namespace {

// The log a program that went into the background writes once it serves: opened once, before
// anything is served; -1 for none (its output then goes nowhere).
int backgroundLog = -1;
bool inBackground = false;

// The child keeps only its standard streams, the pipe it signals on, and the log: a daemon holds
// nothing its caller opened (a test's descriptor, a terminal's), and no directory in use.
void DropInherited(int keepA, int keepB) {
    int last = static_cast<int>(sysconf(_SC_OPEN_MAX));
    last = last > 0 && last < 65536 ? last : 65536;
    for (int fd = STDERR_FILENO + 1; fd < last; ++fd) {
        if (fd != keepA && fd != keepB) {
            close(fd);
        }
    }
    (void)!chdir("/");
}

}  // namespace

bool ServesInBackground() noexcept {
    return true;
}

bool OpenLog(const std::string& path, bool background, std::string& error) {
    // Never blocks: a FIFO with no reader is refused at once (ENXIO) rather than waited on.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? std::string("a FIFO with no reader")
                               : std::string(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) ||
                                   S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))) {
        error = "not a file that can be written";
        close(fd);
        return false;
    }
    if (background) {
        backgroundLog = fd;
        return true;
    }
    std::fflush(stdout);
    const bool moved = dup2(fd, STDOUT_FILENO) >= 0;
    error = moved ? std::string() : std::string(std::strerror(errno));
    close(fd);
    return moved;
}

int ServeInBackground(const char* program, int failureStatus) {
    int ready[2];
    std::fflush(nullptr);
    const pid_t child = pipe2(ready, O_CLOEXEC) == 0 ? fork() : -1;
    if (child < 0) {
        std::fprintf(stderr, "%s: cannot go into the background: %s\n", program,
                     std::strerror(errno));
        std::_Exit(failureStatus);
    }
    if (child == 0) {
        close(ready[0]);
        setsid();  // no terminal's Ctrl+C or hang-up reaches it
        DropInherited(ready[1], backgroundLog);
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            close(null);
        }
        dup2(STDERR_FILENO, STDOUT_FILENO);  // nothing but the process ID on the caller's stdout
        inBackground = true;
        return ready[1];
    }
    close(ready[1]);
    if (backgroundLog >= 0) {
        close(backgroundLog);  // the child's now
    }
    char answer[8];
    std::size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = read(ready[0], answer + got, sizeof answer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got == 6 && std::memcmp(answer, "ready\n", 6) == 0) {
        // The process ID is all the caller gets to stop it by: a program whose ID cannot be
        // told is stopped, not left serving.
        const int told = std::printf("%ld\n", static_cast<long>(child));
        const int error = told < 0 || std::fflush(stdout) != 0 || std::ferror(stdout) ? errno : 0;
        if (told < 0 || error != 0) {
            kill(child, SIGTERM);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            std::fprintf(stderr,
                         "%s: cannot print the stand-in's process ID on standard output (%s); "
                         "stopped it\n",
                         program, error != 0 ? std::strerror(error) : "closed");
            std::_Exit(failureStatus);
        }
        std::_Exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : failureStatus);
}

void SignalServing(int fd) {
    if (inBackground) {
        // Before the caller is told: once it has gone, nothing may still write to what it
        // handed over (a pipe that a shell's $(...) reads to its end).
        std::fflush(nullptr);
        const int log =
            backgroundLog >= 0 ? backgroundLog : open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (log >= 0) {
            (void)!dup2(log, STDOUT_FILENO);
            (void)!dup2(log, STDERR_FILENO);
            close(log);
        }
        backgroundLog = -1;
    }
    (void)!write(fd, "ready\n", 6);
    close(fd);
}

}  // namespace morvane
