// SPDX-License-Identifier: MIT
// Watching the exchange directory from outside, far more finely than the library's 200 ms
// looks: on the platform's word of each change (directory_changes.h: inotify on Linux), or a
// look every 5 ms where none is told (Windows). Only regular files are ever opened, never for
// longer than a bounded read.
#pragma once

#include <chrono>
#include <string>

#include "morvane/directory_changes.h"
#include "morvane/snapshot.h"

namespace morvane {

// The most read from the start of an exchange file: the longest command text, and more than
// the library reads of a status.
inline constexpr std::size_t kWatchedHeadBytes = 512;

class DirectoryWatch {
public:
    using Wake = DirectoryChanges::Wake;

    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // `dir` ends in a path separator. False, with `error` set, when it cannot be watched.
    bool Open(const std::string& dir, std::string& error);
    // Waits up to `ms` for a change or a stop request; where changes are not told (Windows),
    // every wait is a look of at most 5 ms.
    Wake Wait(int ms);
    // The four exchange files as they are now, which of them were made since the last snapshot
    // (where the platform tells changes), and whether the watch fell behind since.
    Snapshot Take();

private:
    // What the changes told since the last snapshot.
    void Note(const DirectoryChange& change);

    DirectoryChanges changes_;
    std::string dir_;
    // Which exchange files were made since the last snapshot, told by their changes.
    bool commandMade_ = false, busyMade_ = false, statusMade_ = false;
    int commandsMade_ = 0;
    bool busyBeforeStatus_ = false;  // a status written after the busy file was made
    bool statusWritten_ = false;     // a status written since the last snapshot
    bool lost_ = false;              // told by changes read for a snapshot, for the next wait
    // Where changes are not told: when the last snapshot was taken.
    std::chrono::steady_clock::time_point lastLook_{};
};

}  // namespace morvane
