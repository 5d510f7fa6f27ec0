// SPDX-License-Identifier: MIT
#include "morvane/stop_request.h"

#include <windows.h>

#include <atomic>

namespace morvane {

namespace {

// What the console control handler, on a thread of its own, shares with the process.
std::atomic<bool> requested{false};
std::atomic<bool> deadlineArmed{false};
std::atomic<bool> holdingDropFile{false};
HANDLE stopEvent = nullptr;     // set by a request
HANDLE handledEvent = nullptr;  // set once the process has stopped on its own
std::string dropPath;
std::atomic<bool> endAtOnce{false};
CRITICAL_SECTION writingLock;
std::string writingPath;  // under writingLock

BOOL WINAPI OnConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: break;
        default: return FALSE;
    }
    if (endAtOnce) {
        ::EnterCriticalSection(&writingLock);
        if (!writingPath.empty()) {
            ::DeleteFileA(writingPath.c_str());
        }
        ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));  // as an unhandled Ctrl+C ends it
    }
    requested = true;
    ::SetEvent(stopEvent);
    if (deadlineArmed && ::WaitForSingleObject(handledEvent, 1000) != WAIT_OBJECT_0) {
        if (holdingDropFile) {
            ::DeleteFileA(dropPath.c_str());
        }
        ::ExitProcess(0);
    }
    if (deadlineArmed || type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        // Never back into the system's routine: returned to, it may outlive the process's own
        // exit and end the process with its status instead. The loop notices the request and
        // the process ends on its own, with its own status, ending this thread too.
        ::Sleep(INFINITE);
    }
    // Closing the console: the process ends once this returns. Give the loop, which notices
    // within one of its looks, time to finish its file.
    ::Sleep(2000);
    return TRUE;
}

}  // namespace

const char* StopRequestNames() noexcept {
    return "Ctrl+C or Ctrl+Break";
}

bool CatchStopRequests() {
    if (stopEvent == nullptr) {
        stopEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        handledEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    // A console started with Ctrl+C ignored (a new process group) passes it on all the same.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return stopEvent != nullptr && handledEvent != nullptr &&
           ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool EndAtStopRequests() {
    if (!endAtOnce) {
        ::InitializeCriticalSection(&writingLock);
        endAtOnce = true;
    }
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

void WritingFile(const std::string& path) {
    if (!endAtOnce) {
        return;
    }
    ::EnterCriticalSection(&writingLock);
    writingPath = path;
    ::LeaveCriticalSection(&writingLock);
}

bool StopRequested() {
    return requested;
}

bool WaitForStopRequest(int ms) {
    const DWORD wait = ms > 0 ? static_cast<DWORD>(ms) : 0;
    if (stopEvent == nullptr) {
        ::Sleep(wait);
    } else {
        ::WaitForSingleObject(stopEvent, wait);
    }
    return requested;
}

bool SetStopDeadline(const std::string& path) {
    dropPath = path;
    deadlineArmed = true;
    return true;
}

void HoldingDropFile(bool held) {
    holdingDropFile = held;
}

void StopHandled() {
    if (handledEvent != nullptr) {
        ::SetEvent(handledEvent);
    }
}

}  // namespace morvane
