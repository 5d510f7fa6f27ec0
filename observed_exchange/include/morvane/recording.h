// SPDX-License-Identifier: MIT
// morvanectl record: each watched exchange as one scenario rule for morvane-hostsim, so that a
// fresh stand-in answers the same call with the same result at about the same time. Pure logic.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "morvane/exchange_observer.h"
#include "morvane/scenario.h"

namespace morvane {

// The rule's line: the exact command text, used once, with the time until the status, how long
// the busy file stayed after it, and the result (or the raw status line when it is not a plain
// decimal). `endMs` is when the watch last saw the exchange, for a busy file that never went.
// An exchange the watch saw only in part gets a comment before its rule, or instead of it when
// not even its command was seen.
std::string RecordedRule(const ObservedExchange& exchange, long long endMs);

// The exchange's lines in a recording: the sentence on what went wrong as a comment, then its
// rule.
std::string RecordedExchange(const ObservedExchange& exchange, long long endMs);

// The exchange under way when the recording stopped, as a comment only: how it ends was not
// seen, and a rule for it would say what the host may not have done.
std::string UnfinishedComment(const ObservedExchange& exchange, long long endMs);

// Why the actions of a --fallback rule would not replay ("" when they would).
std::string FallbackError(const std::string& actions);
// The fallback's rule line.
std::string FallbackRule(const std::string& actions);

// The rules of an earlier recording, for record --new-episodes: an exchange that one of them
// takes keeps that rule and its comment, as a strict replay of it would have answered; the
// others are recorded anew.
class EarlierRecording {
public:
    explicit EarlierRecording(hostsim::ScenarioParse parsed);

    // The earlier lines for the exchange of this command text (the first rule of its exact text
    // not yet taken, as a replay takes them), used up; nothing when the recording held none.
    std::optional<std::string> Take(const std::string& command);
    // The actions of the earlier recording's fallback rule; "" when it had none.
    const std::string& fallback() const { return fallback_; }

private:
    hostsim::ScenarioParse parsed_;
    std::unordered_map<std::string, std::deque<std::size_t>> byCommand_;
    std::string fallback_;
};

}  // namespace morvane
