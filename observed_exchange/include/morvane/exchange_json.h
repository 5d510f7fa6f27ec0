// SPDX-License-Identifier: MIT
// The line watch --json writes for an exchange, written and read here alone, with nlohmann's
// JSON: one object on one line, with "possible_results" (`result` first) where what was seen
// allows more than one result. Texts are UTF-8 as they came; a byte that is not part of
// well-formed UTF-8 is the lone surrogate \udcXX (as the stand-in's log has it, and Python's
// "surrogateescape" reads back), and the characters that act on the text around them
// (visible_text.h) are \u escapes, so that the line is inert on a terminal. Pure logic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/exchange_observer.h"

namespace morvane {

std::string ExchangeJson(const ObservedExchange& exchange, const std::string& clock);

// What a line says of its exchange: the files' times after the command's write (at 0), the
// status line and the reply's size, and what the watch made of it where the line says so.
struct WatchedLine {
    std::string clock;
    ObservedExchange exchange;  // not concluded: no library run
    bool resultTold = false;    // "result" is there: the number, or null for one under way
    std::optional<int> result;
    // "possible_results", where the watch could not tell which the caller got: `result` first.
    std::vector<int> possibleResults;
    bool traced = false;             // "traced": told from the caller's own trace of the call
    std::optional<std::string> why;  // "why": the sentence, or "" for null
    std::optional<bool> hostRemovedStatus;
    std::string testProgramLine;
};

struct WatchedLineRead {
    std::optional<WatchedLine> line;
    std::string error;  // what is wrong with the line, when it is not one
};

// Every time after the command is a whole number of ms from 0 to a day (what a recording
// replays), or null; "written_ms", the command's write on the system clock, is from 1970 to the
// year 9999.
WatchedLineRead ReadExchangeJson(std::string_view line);

}  // namespace morvane
