// SPDX-License-Identifier: MIT
// The library's own exchange, run over what a watch saw: the history of the four files (what
// each held, and from when), answered to the engine through a file view at the moment of each
// look. The watch never sees the library's looks, only their first effects, and the library's
// sleeps only ever run late: so the engine is run over every timing of its looks that the
// evidence allows (each look at its due time or later, within a bound, and the library's own
// removal after its read where one was seen), and where two timings give two results, both are
// told. What a run returns is what a caller got, or every result it may have got. Pure logic.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange.h"
#include "exchange_files.h"
#include "morvane/constants.h"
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
    Unfinished,  // the history ends while the library may still wait
};

struct LibraryRun {
    int result = 0;
    LibraryEnding ending = LibraryEnding::Unfinished;
    long long endMs = 0;  // when it returned (or, unfinished, its last look within the history)
    std::vector<LibraryLook> looks;
    // Of a read: the line the library read (the status as it stood then), or nothing when the
    // status could not be opened any more.
    std::optional<std::string> lineRead;
    // Every result the evidence allows, `result` first; more than one when what was seen cannot
    // tell which the caller got, and then `uncertainty` says why.
    std::vector<int> possibleResults;
    std::string uncertainty;
    // Told from the library's own trace of the call, not from what a watch saw.
    bool traced = false;

    bool certain() const { return possibleResults.size() <= 1; }
};

// How far the library's looks may lie from their due times, on the watch's clock.
struct LookTiming {
    // Earlier than due: the error of the command's write time as the watch puts it.
    long long earlyMs = 2;
    // Later than due, for each look so far, and at most: a sleep runs late by a few
    // milliseconds, on a loaded machine or on Windows' coarse timer by more.
    long long latePerLookMs = 25;
    long long lateMostMs = 1000;
    // From the library's read to the watch seeing its removals.
    long long removalSeenMs = 100;
};

// The library's run over one exchange's history, extended as the history grows: each new look
// of the watch adds only what it changed, so that the cost of a look does not depend on how long
// the exchange has been open.
class LibraryReadings {
public:
    // The command was written at `commandMs`, as the watch puts it, or as early as
    // `writtenSinceMs` where it cannot tell.
    explicit LibraryReadings(long long commandMs, LookTiming timing = {},
                             std::optional<long long> writtenSinceMs = std::nullopt);
    ~LibraryReadings();
    LibraryReadings(const LibraryReadings&) = delete;
    LibraryReadings& operator=(const LibraryReadings&) = delete;

    // Runs every reading as far as `history` is known, up to `knownUntilMs`. With `callEnded`
    // the call has returned by then (the next command was written): no look comes after it.
    void Extend(const ExchangeHistory& history, long long knownUntilMs, bool callEnded);
    // The run as far as it is known: Unfinished while some reading may still look.
    LibraryRun Run() const;
    // Every reading has ended, or the evidence has ended them: Run is the library's end.
    bool Concluded() const;

private:
    struct Known;
    struct State;
    std::unique_ptr<State> state_;
};

// The library's exchange over `history`, known up to `horizonMs`: Unfinished while a reading
// would look past it.
LibraryRun RunLibrary(const ExchangeHistory& history, long long horizonMs, LookTiming timing = {});

}  // namespace morvane
