// SPDX-License-Identifier: MIT
// morvanectl compare: two sessions (recordings of morvanectl record, or watch --json logs, in
// any mix) set side by side, exchange by exchange, aligned by their command texts as diff aligns
// lines, and what differs in each pair. Pure logic: the files' texts come from the caller.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"
#include "morvane/trace_line.h"

namespace morvane {

// One exchange of a session: what a caller got, as the library's run over it gives it.
struct SessionExchange {
    int line = 0;  // in its file
    ObservedExchange seen;
    std::optional<int> result;  // nothing: still under way when the session ended
    // Every result the caller may have got, `result` first: more than one where what was seen
    // cannot tell which (the library's looks may have fallen otherwise); empty under way.
    std::vector<int> possibleResults;
    std::optional<long long> answeredMs;  // the status, after the command
    std::optional<long long> lingerMs;    // the busy file after the status, while it stood then
    bool hostRemovedStatus = false;
    std::string why;  // the sentence on what went wrong, "" for a plain exchange
};

struct Session {
    std::string name;  // the file, as given
    std::vector<SessionExchange> exchanges;
};

struct SessionRead {
    Session session;
    int errorLine = 0;  // 1-based, when a line cannot be read; 0 for the whole file
    std::string error;  // "" when it was read
};

// How long the library's run over the exchanges of one session may take in all, on its own
// clock: a week of its looks, so that no file (a line that says its busy file stood for a day,
// over and over) keeps compare busy for hours. Each exchange is run only as far as it lasted.
inline constexpr long long kMostLookedMs = 7LL * 24 * 60 * 60 * 1000;

// A recording (its rules as a fresh stand-in replays them) or a watch --json log (each line an
// exchange as watched), told apart by their first character (a UTF-8 byte-order mark skipped).
// An empty file, UTF-16 text, a scenario written by hand and anything else are refused, saying
// what they are, and so is a session whose exchanges last longer than `mostLookedMs` in all.
SessionRead ReadSession(const std::string& name, const std::string& text,
                        long long mostLookedMs = kMostLookedMs);

// The exchanges of `session` that a line of the callers' trace accounts for (the same command
// text, written at the same time, which a watch --json log says), told from it: the caller's
// own result, certain. How many were.
int TellFromTrace(Session& session, const std::vector<TracedCall>& calls);

// One row of the comparison: an exchange of A and one of B with the same command, or one side
// alone.
struct ComparedPair {
    std::optional<std::size_t> a, b;  // indices into each session's exchanges
    std::vector<std::string> differences;
};

struct CompareOptions {
    bool ignoreTiming = false;
};

// The longest common subsequence of the command texts, as diff finds the lines two files share
// (sequence_diff.h), at any size: exchanges only in one session are named as such, and those
// after them still meet their counterparts.
std::vector<ComparedPair> Compare(const Session& a, const Session& b,
                                  const CompareOptions& options);

// What differs between two exchanges of one command; empty when they are the same within one
// look (200 ms). Two results are the same where the results each may have had overlap.
std::vector<std::string> Differences(const SessionExchange& a, const SessionExchange& b,
                                     const CompareOptions& options);

// The reports: a line per differing pair and per unpaired exchange, then the summary; or one
// JSON object per pair and one for the summary.
std::string CompareText(const Session& a, const Session& b, const std::vector<ComparedPair>& pairs);
std::string CompareJson(const Session& a, const Session& b, const std::vector<ComparedPair>& pairs);
std::string CompareSummary(const Session& a, const Session& b,
                           const std::vector<ComparedPair>& pairs);
// True when anything differs.
bool AnyDifference(const std::vector<ComparedPair>& pairs);

}  // namespace morvane
