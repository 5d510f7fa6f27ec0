// SPDX-License-Identifier: MIT
#include "morvane/stop_request.h"

#include <csignal>

namespace morvane {

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void OnStop(int) {
    requested = 1;
}

}  // namespace

void CatchStopRequests() {
    // Without SA_RESTART, so that the wait it interrupts returns at once.
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends a watch as Ctrl+C does: its page and recording are finished.
    sigaction(SIGHUP, &action, nullptr);
}

bool StopRequested() {
    return requested != 0;
}

}  // namespace morvane
