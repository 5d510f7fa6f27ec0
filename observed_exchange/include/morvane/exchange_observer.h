// SPDX-License-Identifier: MIT
// What an outside watcher makes of the exchange directory: from what the four files look like
// moment by moment, each exchange with the times at which its files came and went, and the
// result a library caller gets from it. Pure logic: the snapshots come from directory_watch.h
// or from a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/command_parser.h"
#include "morvane/constants.h"
#include "morvane/snapshot.h"

namespace morvane {

// One exchange, its times in ms on the watcher's clock.
struct ObservedExchange {
    long long commandMs = 0;  // the command file was written
    std::string command;      // its text
    std::optional<long long> busyMs, busyGoneMs, statusMs, statusGoneMs, commandGoneMs;
    std::optional<long long> replyMs, replyGoneMs;
    long long seenUntilMs = 0;       // the watch's last look at it
    long long statusWaitFromMs = 0;  // where the library's wait for the status last began:
                                     // the command, or the last look that saw the busy file
    bool busyBeforeCommand = false;  // the busy file already stood as the command was written
    std::string statusLine;  // the status file's first line as the library reads it (bounded)
    std::string statusText;  // the status file's opening bytes, as read
    std::optional<std::uint64_t> replySize;
    bool sawSpecialFile = false;  // a FIFO, device or directory stood at an exchange path
    bool incomplete = false;      // the watch fell behind during it: files came and went unseen

    // Set once, when the observer ends the exchange: its command as the host reads it (nothing
    // for a text the host refuses), and what a library caller gets from it (Result()).
    std::optional<ParsedCommand> parsed;
    int callerResult = 0;

    // What a library caller gets, judged as the library's 200 ms looks would see it: -4
    // without a status or with one that came more than ten looks after the command or the busy
    // file, -6 when the busy file outlived the status by more than ten looks, -4 for a status
    // without a number, else the status's number.
    int Result() const;
    // The status came after the library had given up waiting for it.
    bool StatusTooLate() const;
    // The first answer's time after the command: busy or status, whichever came first.
    std::optional<long long> FirstAnswerMs() const;
};

// The longest look-free stretch the library waits, and the margin a watcher gives it.
inline constexpr long long kLibraryWaitMs = kPollInterval.count() * kLookLimit;
inline constexpr long long kWatchMarginMs = 300;

class ExchangeObserver {
public:
    // The directory as seen at `ms`; an exchange that this ends is appended to `ended`.
    void Observe(long long ms, const Snapshot& now, std::vector<ObservedExchange>& ended);
    // Ends the exchange under way, if there is one.
    std::optional<ObservedExchange> Finish();
    bool underWay() const { return current_.has_value(); }
    // The exchange under way, as far as it has been seen.
    const std::optional<ObservedExchange>& current() const { return current_; }

private:
    // Gives an ended exchange its parsed command and its result.
    static void Conclude(ObservedExchange& exchange);

    bool first_ = true;
    Snapshot last_;
    std::optional<ObservedExchange> current_;
    long long lastBusyMs_ = 0;
    long long lastMs_ = 0;
    int madeOwing_ = 0;  // command files made less exchanges begun
};

// The first line of a text: up to its first line end, without a trailing CR or NULs.
std::string FirstLineOf(const std::string& text);
// What the library reads of a status file's text: its first line, of at most kStatusLineChars.
std::string StatusLineRead(const std::string& text);

}  // namespace morvane
