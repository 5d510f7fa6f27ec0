#include "recording.h"

#include <algorithm>

#include "morvane/command_table.h"
#include "morvane/leading_decimal.h"
#include "morvane/percent_text.h"

namespace morvane::cli {

namespace {

// A busy file that outlived the status makes the library give up after ten looks: replay it
// well past that.
constexpr long long kOutlivedLingerMs = kLibraryWaitMs + 600;

// The rule's MATCH: the command word when it is one, else any command (exact= still holds it).
std::string MatchOf(const std::string& command) {
    const std::string word = command.substr(0, command.find(','));
    for (const CommandInfo& info : kCommandTable) {
        if (word == info.word) {
            return word;
        }
    }
    return "*";
}

std::string RuleOf(const ObservedExchange& e, long long endMs) {
    std::string rule = MatchOf(e.command) + " exact=" + PercentEncode(e.command) + " times=1";
    if (!e.statusMs) {
        // No answer: a busy file that stayed to the end is kept for ever, anything else is a
        // host that never answers (a busy file it dropped without a status is not replayed).
        const bool busyToTheEnd = e.busyMs && !e.busyGoneMs;
        return rule + (busyToTheEnd ? " busy-forever" : " never-answer");
    }
    rule += " delay-ms=" + std::to_string(std::max(0LL, *e.statusMs - e.commandMs));
    const bool busyAtStatus =
        e.busyMs && *e.busyMs <= *e.statusMs && (!e.busyGoneMs || *e.busyGoneMs > *e.statusMs);
    if (busyAtStatus) {
        const long long linger = e.busyGoneMs ? *e.busyGoneMs - *e.statusMs
                                              : std::max(endMs - *e.statusMs, kOutlivedLingerMs);
        rule += " linger-ms=" + std::to_string(linger);
    }
    const auto plain = StrictDecimal(e.statusLine);
    return rule + (plain ? " result=" + std::to_string(*plain) : " raw-status=" + e.statusLine);
}

}  // namespace

std::string RecordedRule(const ObservedExchange& e, long long endMs) {
    // Still one rule per exchange seen, so that the replay keeps its order; a note says which
    // one may not be what the host did.
    if (!e.incomplete) {
        return RuleOf(e, endMs);
    }
    if (e.command.empty()) {
        return "# the watch fell behind here: an exchange came and went unseen";
    }
    return "# the watch fell behind here: the next rule may not be what the host did\n" +
           RuleOf(e, endMs);
}

}  // namespace morvane::cli
