// SPDX-License-Identifier: MIT
#include "morvane/stop_request.h"

#include <windows.h>

#include <atomic>

namespace morvane {

namespace {

std::atomic<bool> requested{false};

BOOL WINAPI OnConsoleControl(DWORD type) {
    requested = true;
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
        // The process ends once this returns: give the watch loop, which notices within one
        // of its 5 ms looks, time to finish its file.
        ::Sleep(2000);
    }
    return TRUE;
}

}  // namespace

void CatchStopRequests() {
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() {
    return requested;
}

}  // namespace morvane
