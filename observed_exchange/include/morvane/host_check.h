// SPDX-License-Identifier: MIT
// morvanectl check-host: the host's side of the exchange judged against its contract, rule by
// rule, from the exchanges the checker sent and what it watched of each. Pure logic: the
// exchanges are run by check_host_run.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvane/command_table.h"
#include "morvane/exchange_observer.h"
#include "morvane/trace_line.h"

namespace morvane {

// What the checker sends: a command of the one command table, and whether the file it names is
// one that is not there (a load that must fail).
struct SentCommand {
    CommandId id = CommandId::Open;
    bool missingFile = false;

    friend constexpr bool operator==(const SentCommand& a, const SentCommand& b) {
        return a.id == b.id && a.missingFile == b.missingFile;
    }
    friend constexpr bool operator!=(const SentCommand& a, const SentCommand& b) {
        return !(a == b);
    }
};
inline constexpr SentCommand kMissingLoad{CommandId::FileLoad, true};

struct SentExchange {
    SentCommand kind = SentCommand{CommandId::Open};
    std::string label;          // e.g. "Open", "FileLoad of a missing file"
    std::optional<int> result;  // the library's; nothing while the call was still under way
    std::optional<ObservedExchange> seen;
    // Why no answer rule judges this exchange's result ("" when they do): it may carry the late
    // answer of an exchange before it.
    std::string answerNotJudged;
    bool mixed = false;  // another client's exchange mingled with it: no rule judges it
    // A save or export the host said it did: whether the file it names exists afterwards.
    std::optional<bool> fileWritten;
    // The watch's time at which the call returned, when it did.
    std::optional<long long> returnedMs;
    // The library's own account of the call, from its trace, where it wrote one.
    std::optional<TracedCall> traced;
    // The exchange sent before this one and what the host answered it, as Judge finds them.
    std::optional<SentCommand> kindBefore;
    std::optional<int> answerBefore;
};

// What one rule makes of one exchange.
struct Finding {
    enum class Kind { NotJudged, Pass, Fail };
    Kind kind = Kind::NotJudged;
    std::string evidence;
    long long weight = 0;  // for a rule that reports its worst pass: the larger, the worse
};

// How a rule that held sums up its passes.
enum class PassSummary {
    Count,  // "held in N exchanges"
    Worst,  // the evidence of the pass with the largest weight
    Each,   // every pass's evidence, in order
};

using RuleJudge = Finding (*)(const SentExchange&);

// The judges, one per rule (host_check.cpp).
Finding JudgeAnswersInTime(const SentExchange&);
Finding JudgeBusyWhileWorking(const SentExchange&);
Finding JudgeBusyDroppedInTime(const SentExchange&);
Finding JudgeStatusFormat(const SentExchange&);
Finding JudgeLeavesRemoval(const SentExchange&);
Finding JudgeOpenCloseResults(const SentExchange&);
Finding JudgeVersionPacking(const SentExchange&);
Finding JudgeFileCommandResults(const SentExchange&);
Finding JudgeAnswersOwnCommand(const SentExchange&);

struct HostRule {
    const char* name;  // fixed: the --rule name and the JUnit test case
    // What it checks (RuleText says it): "{looks}" stands for the library's looks and their time,
    // "{status-chars}" for the characters of the status's first line that the library reads.
    const char* judges;
    RuleJudge judge;
    PassSummary summary;
    // A rule on the host's answers: what the library made up itself (its own -4 and -6) and an
    // answer that may be late from an earlier exchange are no evidence for it.
    bool onAnswers;
    bool needsChanges;  // judged only with --allow-changes
    // What its verdict says when no exchange gave it anything to judge.
    const char* nothingToJudge;
    // It finds a host that answers each command with the answer meant for the one before; once
    // it fails, the other rules on answers are not judged, for their answers are not their own.
    bool findsLateByOne = false;
};

inline constexpr const char* kNoAnswerRead =
    "not judged: the host wrote no answer that the library read";
inline constexpr const char* kNoBusyFile = "no busy file was shown: nothing to judge";

inline constexpr HostRule kHostRules[] = {
    {"answers-in-time", "busy or status file within {looks} of the command file",
     JudgeAnswersInTime, PassSummary::Worst, false, false, "nothing to judge"},
    {"busy-while-working", "a busy file once shown stays until the status file is readable",
     JudgeBusyWhileWorking, PassSummary::Count, false, false, kNoBusyFile},
    {"busy-dropped-in-time", "the busy file is gone within {looks} of the status",
     JudgeBusyDroppedInTime, PassSummary::Worst, false, false, kNoBusyFile},
    {"status-format",
     "the status's first line begins with a signed decimal integer, within the {status-chars} "
     "characters the library reads",
     JudgeStatusFormat, PassSummary::Count, false, false,
     "no status was written: nothing to judge"},
    {"leaves-removal", "the host removes neither the command nor the status file",
     JudgeLeavesRemoval, PassSummary::Count, false, false, "nothing to judge"},
    {"open-close-results", "Open and Close answer 0 or a named code from -1 to -7",
     JudgeOpenCloseResults, PassSummary::Each, true, false, kNoAnswerRead},
    {"version-packing", "GetSWVersion answers 0 or more with bits 24 to 31 clear",
     JudgeVersionPacking, PassSummary::Worst, true, false, kNoAnswerRead},
    {"answers-own-command",
     "each answer is the one meant for its own command: GetSWVersion and the command after it "
     "(Close, or with --allow-changes the load of a missing file) are told apart",
     JudgeAnswersOwnCommand, PassSummary::Count, true, false,
     "nothing to judge: no answer of GetSWVersion and of the command after it that tells them "
     "apart",
     true},
    {"file-command-results",
     "load, save, append, CSV import and XML export answer 0 or more (a save or export also "
     "writes its file); a missing file a named negative code (only with --allow-changes)",
     JudgeFileCommandResults, PassSummary::Each, true, true, kNoAnswerRead},
};

// What the rule checks, its constants written out ("ten looks (2 s)", "127").
std::string RuleText(const HostRule& rule);

// The exchanges sent: Open, GetSWVersion and Close, or with `allowChanges` the file commands
// between them too.
std::vector<SentCommand> ExchangesToSend(bool allowChanges);
std::string LabelOf(SentCommand kind);

// The result the host itself wrote for the exchange, when the library returned it: nothing for
// the library's own -4 and -6, for a call still under way, and for an answer not to be judged.
std::optional<int> HostAnswer(const SentExchange& exchange);

// True when the host left the exchange unanswered in the library's time (no status it read):
// a late answer may still come, and the next exchange must not take it for its own.
bool UnansweredInTime(const SentExchange& exchange);

// What the watch saw of an exchange still under way, in a few words.
std::string ShownSoFar(const SentExchange& exchange);

// A verdict's outcome, and its names in the reports and on the page.
enum class Outcome { Pass, Fail, Skip };
struct OutcomeNames {
    Outcome outcome;
    const char* word;  // the text report's and the page's: "PASS"
    const char* json;  // the JSON report's: "pass"
};
inline constexpr OutcomeNames kOutcomeNames[] = {
    {Outcome::Pass, "PASS", "pass"},
    {Outcome::Fail, "FAIL", "fail"},
    {Outcome::Skip, "SKIP", "skipped"},
};
constexpr const OutcomeNames& NamesOf(Outcome outcome) {
    return kOutcomeNames[static_cast<int>(outcome)];
}
static_assert(NamesOf(Outcome::Pass).outcome == Outcome::Pass &&
                  NamesOf(Outcome::Fail).outcome == Outcome::Fail &&
                  NamesOf(Outcome::Skip).outcome == Outcome::Skip,
              "each outcome's names are at its index");

struct Verdict {
    std::string rule;
    bool checked = true;  // false: nothing it could judge was sent
    bool pass = true;
    std::string evidence;
    // The exchanges that decided it, as indices of those sent: the failing ones, or the passes
    // its evidence names.
    std::vector<std::size_t> decidedBy;

    Outcome outcome() const {
        return !checked ? Outcome::Skip : pass ? Outcome::Pass : Outcome::Fail;
    }
};

// The verdict of each rule in `rules` (all when empty), in the table's order.
std::vector<Verdict> Judge(const std::vector<SentExchange>& sent, bool allowChanges,
                           const std::vector<std::string>& rules);

// True when the watch saw the exchange only in part, having fallen behind while it ran, and so
// disagrees with the library's result: its files are no evidence of what the host did.
bool SeenOnlyInPart(const SentExchange& exchange);

// True when no exchange got a busy or status file at all: no host answered.
bool NoHostAnswered(const std::vector<SentExchange>& sent);

// The reports. `notes` are said before the verdicts: an exchange still under way, a wait for a
// late answer, another client.
std::string TextReport(const std::vector<Verdict>& verdicts, bool allowChanges,
                       const std::vector<std::string>& notes);
std::string JsonReport(const std::vector<Verdict>& verdicts, bool allowChanges,
                       const std::vector<std::string>& notes);
std::string JunitReport(const std::vector<Verdict>& verdicts,
                        const std::vector<std::string>& notes);

}  // namespace morvane
