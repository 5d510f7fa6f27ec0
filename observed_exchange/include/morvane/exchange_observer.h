// SPDX-License-Identifier: MIT
// What an outside watcher makes of the exchange directory: from what the four files look like
// moment by moment, each exchange with the times at which its files came and went, and what a
// library caller got from it, found by running the library's own exchange over what was seen
// (library_run.h). Pure logic: the snapshots come from directory_watch.h or from a test.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/command_parser.h"
#include "morvane/constants.h"
#include "morvane/library_run.h"
#include "morvane/snapshot.h"

namespace morvane {

// One exchange, its times in ms on the watcher's clock.
struct ObservedExchange {
    long long commandMs = 0;  // the command file was written
    // The same on the system clock (ms since 1970), where the watch could tell it: the time the
    // library's trace of the call gives its write.
    std::optional<long long> commandSystemMs;
    std::string command;  // its text
    std::optional<long long> busyMs, busyGoneMs, statusMs, statusGoneMs, commandGoneMs;
    std::optional<long long> replyMs, replyGoneMs;
    // Every time the busy file stood: from, and until (nothing while it still stands). The
    // first is busyMs to busyGoneMs.
    struct BusyPeriod {
        long long fromMs = 0;
        std::optional<long long> untilMs;
    };
    std::vector<BusyPeriod> busyPeriods;
    // The host changed the command file after the library wrote it (touched it, or added to
    // it): `command` is still the text the library wrote, and this what the file came to hold.
    std::optional<std::string> commandChangedTo;
    long long seenUntilMs = 0;       // the watch's last look at it
    bool busyBeforeCommand = false;  // the busy file already stood as the command was written
    std::string statusLine;  // the status file's first line as the library reads it (bounded)
    std::string statusText;  // the status file's opening bytes, as read
    std::optional<std::uint64_t> replySize;
    bool sawSpecialFile = false;  // a FIFO, device or directory stood at an exchange path
    bool incomplete = false;      // the watch fell behind during it: files came and went unseen

    // Set once, when the observer ends the exchange: its command as the host reads it (nothing
    // for a text the host refuses), the library's run over what was seen, and so what a library
    // caller got from it.
    std::optional<ParsedCommand> parsed;
    LibraryRun library;
    int callerResult = 0;

    // The busy file stood when the status came: it was the host's work on this command.
    bool BusyAtStatus() const {
        return busyMs && statusMs && *busyMs <= *statusMs &&
               (!busyGoneMs || *busyGoneMs > *statusMs);
    }
    // The library's run came to its end within what was seen.
    bool Finished() const { return library.ending != LibraryEnding::Unfinished; }
    // Every result a caller may have got, callerResult first: one, unless what was seen cannot
    // tell (library.uncertainty says why).
    std::vector<int> PossibleResults() const {
        return library.possibleResults.empty() ? std::vector<int>{callerResult}
                                               : library.possibleResults;
    }
    // Told from the caller's own trace, or seen whole with one result: a watch that fell behind
    // may have missed what decided it.
    bool Certain() const {
        return library.traced || (PossibleResults().size() == 1 && !incomplete);
    }
    // "7", or "7 or -4" where what was seen allows both.
    std::string ResultsText() const;
    // The status came only after the library had given up waiting for it.
    bool StatusAfterGivingUp() const {
        return statusMs && library.ending == LibraryEnding::NoStatus && *statusMs > library.endMs;
    }
    // The first answer's time after the command: busy or status, whichever came first.
    std::optional<long long> FirstAnswerMs() const;
};

// How long after the library's end (its wait is kLibraryWaitMs) a watcher keeps an exchange open
// to see a late status come.
inline constexpr long long kWatchMarginMs = 300;

class ExchangeObserver {
public:
    // The directory as seen at `ms`; an exchange that this ends is appended to `ended`.
    void Observe(long long ms, const Snapshot& now, std::vector<ObservedExchange>& ended);
    // Ends the exchange under way, if there is one; its library run is Unfinished when the
    // library may still have been waiting. With `callEndedMs` the call had returned by then
    // (the next command was written).
    std::optional<ObservedExchange> Finish(std::optional<long long> callEndedMs = std::nullopt);
    bool underWay() const { return current_.has_value(); }
    // The exchange under way, as far as it has been seen.
    const std::optional<ObservedExchange>& current() const { return current_; }

    // Gives an ended exchange its parsed command, its library run and its result.
    static void Conclude(ObservedExchange& exchange, const LibraryRun& run);

private:
    void Begin(long long ms, long long sinceMs);
    // A write of the command file: the next exchange begun, or the one under way rewritten.
    // True when it begins one.
    bool TakeCommandWrite(long long ms, long long previousMs, const Snapshot& before,
                          const Snapshot& now, std::vector<ObservedExchange>& ended);
    // What the snapshot shows of the busy file, the status and the reply.
    static void TakeFiles(ObservedExchange& e, long long ms, const Snapshot& before,
                          const Snapshot& now);
    // The library's run over what has been seen, and the exchange's end once it is told.
    void FollowTheLibrary(long long ms, const Snapshot& now, std::vector<ObservedExchange>& ended);
    static bool SameFile(const FileView& a, const FileView& b);
    // When the command file's write `fileNs` (on the system clock) came, on the watch's clock.
    static long long WrittenAtMs(long long ms, long long previousMs, const Snapshot& before,
                                 const Snapshot& now, long long fileNs);
    // The earliest the library's write of the command `now` shows may have come.
    static long long WrittenSinceMs(long long ms, long long previousMs, const Snapshot& before,
                                    const Snapshot& now);

    bool first_ = true;
    Snapshot last_;
    std::optional<ObservedExchange> current_;
    ExchangeHistory history_;                    // of the exchange under way
    std::unique_ptr<LibraryReadings> readings_;  // the library's run over it, as far as seen
    long long lastMs_ = 0;
    int madeOwing_ = 0;  // command files made less exchanges begun
};

// The host removed its status before the library read it: the library saw it and found it gone
// at its read, or it came and went between two of the library's looks.
bool HostRemovedStatus(const ObservedExchange& exchange);

// What a watch would have seen of a hand-made exchange (its files' times, its status line), for
// tests and benchmarks that make exchanges without a watch.
ExchangeHistory HistoryOf(const ObservedExchange& exchange);
// Concludes a hand-made exchange by running the library over HistoryOf it.
void ConcludeMade(ObservedExchange& exchange);

// The first line of a text: up to its first line end, without a trailing CR or NULs.
std::string FirstLineOf(const std::string& text);
// What the library reads of a status file's text: its first line, of at most kStatusLineChars.
std::string StatusLineRead(const std::string& text);

}  // namespace morvane
