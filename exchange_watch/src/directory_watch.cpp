// SPDX-License-Identifier: MIT
// The watch, on every platform: the changes the platform tells, where it tells them, put beside
// looks at the four files.
#include "morvane/directory_watch.h"

#include <cstring>
#include <utility>

#include "file_look.h"
#include "morvane/constants.h"

namespace morvane {

namespace {

// Where changes are not told, the longest wait: each is a look.
constexpr int kLookMs = 5;

}  // namespace

DirectoryWatch::DirectoryWatch() : changes_(kLookMs) {}
DirectoryWatch::~DirectoryWatch() = default;

bool DirectoryWatch::Open(const std::string& dir, std::string& error) {
    dir_ = dir;
    return changes_.Open(dir, error);
}

void DirectoryWatch::Note(const DirectoryChange& change) {
    // A host may take and drop its busy file within a millisecond, and a starved watch may miss
    // a command or status file whole: the changes keep them.
    const bool status = std::strcmp(change.name, kStatusFileName) == 0;
    if (change.finished && status) {
        busyBeforeStatus_ |= busyMade_;
    }
    if (change.written && status) {
        statusWritten_ = true;
    }
    if (change.made) {
        const bool command = std::strcmp(change.name, kCommandFileName) == 0;
        commandMade_ |= command;
        commandsMade_ += command ? 1 : 0;
        busyMade_ |= std::strcmp(change.name, kBusyFileName) == 0;
        statusMade_ |= status;
    }
}

DirectoryWatch::Wake DirectoryWatch::Wait(int ms) {
    if (std::exchange(lost_, false)) {
        return Wake::Lost;
    }
    const Wake wake = changes_.Wait(ms);
    if (wake != Wake::Changed) {
        return wake;
    }
    return changes_.Read([this](const DirectoryChange& change) { Note(change); }) ? Wake::Lost
                                                                                  : Wake::Changed;
}

Snapshot DirectoryWatch::Take() {
    const long long startedNs = SystemNowNs();
    // A loaded watch may come to its looks long after the wait read the last changes: a host may
    // make its busy file, write its status and drop the busy file in between. Reading what is
    // told now gives the looks every file made before them; what comes later stays queued and
    // wakes the next wait.
    lost_ = changes_.Read([this](const DirectoryChange& change) { Note(change); }) || lost_;
    // In the library's order: the status, then the busy file. A host that makes its busy file
    // and then its status between two looks is then never seen with a status and no busy file.
    FileView command = Look(dir_ + kCommandFileName, true);
    FileView status = Look(dir_ + kStatusFileName, true);
    FileView busy = Look(dir_ + kBusyFileName, false);
    Snapshot now{command, busy, status, Look(dir_ + kReplyFileName, false)};
    now.takenNs = SystemNowNs();
    const auto steady = std::chrono::steady_clock::now();
    now.steadyNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(steady.time_since_epoch()).count();
    now.startedNs = startedNs;
    now.creationsTold = DirectoryChanges::Told();
    now.command.appeared = std::exchange(commandMade_, false);
    now.commandsMade = std::exchange(commandsMade_, 0);
    now.busy.appeared = std::exchange(busyMade_, false);
    now.busyBeforeStatus = std::exchange(busyBeforeStatus_, false);
    now.status.appeared = std::exchange(statusMade_, false);
    // A status written and gone again since the last look: what it said was not seen.
    const bool statusWritten = std::exchange(statusWritten_, false);
    if (now.creationsTold) {
        now.blind = (now.command.appeared && !now.command.present) ||
                    ((now.status.appeared || statusWritten) && !now.status.present);
    } else {
        // No changes tell what came and went between two looks: a long gap is all there is to
        // go by.
        now.blind = lastLook_.time_since_epoch().count() != 0 &&
                    steady - lastLook_ > std::chrono::milliseconds(kWatchGapLimitMs);
        lastLook_ = steady;
    }
    return now;
}

}  // namespace morvane
