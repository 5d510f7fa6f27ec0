// morvanectl record: each watched exchange as one scenario rule for morvane-hostsim, so that a
// fresh stand-in answers the same call with the same result at about the same time. Pure logic.
#pragma once

#include <string>

#include "morvane/exchange_observer.h"

namespace morvane::cli {

// The rule: the exact command text, used once, with the time until the status, how long the
// busy file stayed after it, and the result (or the raw status line when it is not a plain
// decimal). `endMs` is when the watch last saw the exchange, for a busy file that never went.
// An exchange the watch saw only in part gets a comment before its rule, or instead of it when
// not even its command was seen.
std::string RecordedRule(const ObservedExchange& exchange, long long endMs);

// The recording's opening comment.
inline constexpr const char* kRecordingHeader =
    "# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
    "# Replay: morvane-hostsim --scenario THIS_FILE\n";

}  // namespace morvane::cli
