// SPDX-License-Identifier: MIT
// The reader of the library's trace (the lines morvane/trace_line.h writes): what each call of
// a traced library did, as the caller's own truth. Pure logic: the file's text comes from the
// caller (cli/library_trace_file.h reads one with a size bound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library_run.h"
#include "morvane/trace_line.h"

namespace morvane {

// One line of a trace, without its line end (one is allowed): the call, or nothing when the
// line is not a whole trace line (not JSON, not an object, no "trace":1, a field missing or of
// the wrong type). Fields it does not know are ignored.
std::optional<TracedCall> ParseTraceLine(std::string_view line);

// A whole trace file's text.
struct LibraryTrace {
    std::vector<TracedCall> calls;  // in the file's order
    std::size_t skipped = 0;        // lines that were not whole trace lines (blank ones aside)
    // The bytes of the text its lines took, up to and with the last line end: where a reader
    // following a file that grows takes up again.
    std::size_t consumed = 0;
};

// Every line of `text`. A line cut short by a full disk, with another process's line appended
// after it, still gives that later line.
// With `wholeLinesOnly`, a last line with no line end is left for later: a file still being
// written may hold the start of a line.
LibraryTrace ParseLibraryTrace(std::string_view text, bool wholeLinesOnly = false);

// What the call did, as morvanectl -v tells it: Open's looks, the write, each look after it (a
// run of looks that saw the same as one line), the status read and the result, each stamped
// "+S.mmm s  " with its time since `originMs`.
std::vector<std::string> TracedCallLines(const TracedCall& call, std::int64_t originMs);

// The library's run as its trace tells it: its looks, its read and its end, certain, on the
// clock of a watch that is `watchBehindMs` behind the system clock (a time on the system clock
// less that is the watch's time). A run of looks that saw the same gives each of them, evenly
// spaced; the looks left out of a long trace are not there.
LibraryRun RunOfTracedCall(const TracedCall& call, std::int64_t watchBehindMs);

}  // namespace morvane
