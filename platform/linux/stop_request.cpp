// SPDX-License-Identifier: MIT
#include "morvane/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>

#include "stop_pipe.h"

namespace morvane {

namespace {

// What the signal handlers see. A request sets the flag and writes to the pipe, which wakes any
// wait at once, however the signal and the wait's start fall; with a deadline it arms an alarm.
volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t deadlineArmed = 0;
volatile std::sig_atomic_t holdingDropFile = 0;
int stopPipe[2] = {-1, -1};
char dropPath[PATH_MAX] = {};
volatile std::sig_atomic_t writing = 0;
char writingPath[PATH_MAX] = {};

extern "C" void OnStop(int) {
    const int saved = errno;
    requested = 1;
    const char byte = 's';
    (void)!write(stopPipe[1], &byte, 1);
    if (deadlineArmed != 0) {
        alarm(1);
    }
    errno = saved;
}

extern "C" void OnStopOverdue(int) {
    if (holdingDropFile != 0) {
        unlink(dropPath);
    }
    _exit(0);
}

// Reset to the default by SA_RESETHAND, the signal raised again ends the process once this
// returns.
extern "C" void OnStopEnd(int signal) {
    if (writing != 0) {
        unlink(writingPath);
    }
    raise(signal);
}

}  // namespace

const char* StopRequestNames() noexcept {
    return "SIGINT, SIGTERM or SIGHUP";
}

int StopRequestFd() {
    return stopPipe[0];
}

bool CatchStopRequests() {
    if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    // Without SA_RESTART, so that a wait it interrupts returns at once.
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0 &&
           sigaction(SIGHUP, &action, nullptr) == 0;
}

bool EndAtStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    constexpr int kRequests[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int signal : kRequests) {
        sigaddset(&action.sa_mask, signal);  // one request at a time
    }
    for (const int signal : kRequests) {
        if (sigaction(signal, &action, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

void WritingFile(const std::string& path) {
    writing = 0;
    if (!path.empty() && path.size() < sizeof writingPath) {
        std::snprintf(writingPath, sizeof writingPath, "%s", path.c_str());
        writing = 1;
    }
}

bool StopRequested() {
    return requested != 0;
}

bool WaitForStopRequest(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pollfd fd{stopPipe[0], POLLIN, 0};
    while (requested == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            break;
        }
        poll(&fd, stopPipe[0] >= 0 ? 1 : 0, static_cast<int>(left));
    }
    return requested != 0;
}

bool SetStopDeadline(const std::string& path) {
    if (path.size() >= sizeof dropPath) {
        return false;
    }
    std::snprintf(dropPath, sizeof dropPath, "%s", path.c_str());
    struct sigaction overdue {};
    overdue.sa_handler = OnStopOverdue;
    sigemptyset(&overdue.sa_mask);
    if (sigaction(SIGALRM, &overdue, nullptr) != 0) {
        return false;
    }
    deadlineArmed = 1;
    return true;
}

void HoldingDropFile(bool held) {
    holdingDropFile = held ? 1 : 0;
}

void StopHandled() {
    deadlineArmed = 0;
    alarm(0);
}

}  // namespace morvane
