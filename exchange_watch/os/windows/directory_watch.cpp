// SPDX-License-Identifier: MIT
// The watch on Windows: a look every 5 ms, from the directory's own attributes, opening only
// disk files and sharing them fully, so the watch never stands in the way of library or host.
#include "morvane/directory_watch.h"

#include <windows.h>

#include <algorithm>

#include "file_look.h"
#include "morvane/constants.h"
#include "morvane/stop_request.h"

namespace morvane {

namespace {

constexpr int kLookMs = 5;

}  // namespace

struct DirectoryWatch::State {
    std::string dir;
    ULONGLONG lastLook = 0;  // when the last snapshot was taken, in ms of the tick count
};

DirectoryWatch::DirectoryWatch() : state_(std::make_unique<State>()) {}
DirectoryWatch::~DirectoryWatch() = default;

bool DirectoryWatch::Open(const std::string& dir, std::string& error) {
    state_->dir = dir;
    const DWORD attributes = ::GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = "cannot watch " + dir + ": no such directory";
        return false;
    }
    return true;
}

DirectoryWatch::Wake DirectoryWatch::Wait(int ms, int) {
    if (WaitForStopRequest(std::clamp(ms, 0, kLookMs))) {
        return Wake::Stop;
    }
    const DWORD attributes = ::GetFileAttributesA(state_->dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Wake::Lost;
    }
    return Wake::Changed;
}

Snapshot DirectoryWatch::Take() {
    const std::string& dir = state_->dir;
    const long long startedNs = SystemNowNs();
    // In the library's order: the status, then the busy file. A host that makes its busy file
    // and then its status between two looks is then never seen with a status and no busy file.
    FileView command = Look(dir + kCommandFileName, true);
    FileView status = Look(dir + kStatusFileName, true);
    FileView busy = Look(dir + kBusyFileName, false);
    Snapshot now{command, busy, status, Look(dir + kReplyFileName, false)};
    now.takenNs = SystemNowNs();
    now.steadyNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    now.startedNs = startedNs;
    // No events tell what came and went between two looks: a long gap is all there is to go by.
    const ULONGLONG tick = ::GetTickCount64();
    now.blind =
        state_->lastLook != 0 && tick - state_->lastLook > static_cast<ULONGLONG>(kWatchGapLimitMs);
    state_->lastLook = tick;
    return now;
}

int DirectoryWatch::TakeCommandWrites() {
    return 0;
}

}  // namespace morvane
