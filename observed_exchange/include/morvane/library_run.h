// SPDX-License-Identifier: MIT
// The library's own exchange, run over what a watch saw: the history of the four files (what
// each held, and from when), answered to the engine through a file view on a virtual clock that
// starts at the command's write. What the run returns is what a caller got; its looks are the
// library's looks. Pure logic.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange_files.h"
#include "morvane/snapshot.h"

namespace morvane {

// One exchange file from a moment on, as the library would find it.
struct FileMoment {
    long long ms = 0;
    FileState state = FileState::Absent;
    std::string head;  // a readable file's first bytes
    // The watch's last look that found it so; unknown in a history not made from looks.
    std::optional<long long> lastSeenMs{};
};

enum class ExchangeFile { Command, Busy, Status, Reply };

// What the four files held from the command's write on, each a list of moments in time order.
struct ExchangeHistory {
    long long commandMs = 0;
    std::vector<FileMoment> files[4];

    // The directory as a watch saw it at `ms`; kept only where a file changed.
    void Add(long long ms, const Snapshot& snapshot);
    void Set(ExchangeFile file, long long ms, FileState state, std::string head = {});
    const FileMoment* At(ExchangeFile file, long long ms) const;
    const std::vector<FileMoment>& Moments(ExchangeFile file) const {
        return files[static_cast<int>(file)];
    }
};

// One of the library's looks and what it found.
struct LibraryLook {
    long long atMs = 0;
    std::optional<bool> status;  // looked for the status, and whether it was there
    std::optional<bool> busy;    // looked for the busy file, and whether it was there
};

// How the library's run ended.
enum class LibraryEnding {
    Read,        // it read the status, once the busy file had gone
    NoStatus,    // the wait for the status ran out: -4
    BusyStayed,  // the busy file outlived the status by ten looks: -6
    Unfinished,  // the history ends while the library still waits
};

struct LibraryRun {
    int result = 0;
    LibraryEnding ending = LibraryEnding::Unfinished;
    long long endMs = 0;  // when it returned (or, unfinished, its last look within the history)
    std::vector<LibraryLook> looks;
    // Of a read: the line the library read (the status as it stood then), or nothing when the
    // status could not be opened any more.
    std::optional<std::string> lineRead;
};

// The library's exchange over `history`, which is known up to `horizonMs`: a run that would look
// past it is Unfinished (its looks are those up to the horizon).
LibraryRun RunLibrary(const ExchangeHistory& history, long long horizonMs);

}  // namespace morvane
