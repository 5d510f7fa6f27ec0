// SPDX-License-Identifier: MIT
#include "morvane/host_check.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/constants.h"
#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/json_text.h"
#include "morvane/leading_decimal.h"
#include "morvane/library_wait.h"
#include "morvane/markup_text.h"
#include "morvane/visible_text.h"

namespace morvane {

namespace {

// How far apart the watch's clock and the library's trace may put the same moment: each counts
// whole milliseconds on a clock of its own.
constexpr long long kClocksApartMs = 25;

// The constant is the lowest of the named codes, so the test is a closed range below zero: 0 and
// positive results are outside it.
bool IsNamedError(int code) {
    return code >= QOR_MORVANE_INVALID_VALUE && code <= -1;
}

std::string Ms(long long ms) {
    return std::to_string(ms) + " ms";
}

// Defined by what it leaves out, so a command added later counts as a file command unless it is
// named here. The load of a missing file counts as one too, and JudgeFileCommandResults relies on
// that.
bool IsFileCommand(SentCommand kind) {
    return kind != SentCommand{CommandId::Open} && kind != SentCommand{CommandId::Close} &&
           kind != SentCommand{CommandId::GetSWVersion};
}

// A pass without evidence still counts as judged in Summed, but is not quoted there. The weight
// ranks passes against each other, the largest being the worst; the timing rules give
// milliseconds.
Finding Pass(std::string evidence = {}, long long weight = 0) {
    return {Finding::Kind::Pass, std::move(evidence), weight};
}
Finding Fail(std::string evidence) {
    return {Finding::Kind::Fail, std::move(evidence), 0};
}
// Summed leaves such an exchange out of the rule altogether, neither held nor broken.
Finding NotJudged() {
    return {};
}

// "+N ms" after the exchange's command.
std::string At(const ObservedExchange& e, long long ms) {
    return "+" + Ms(ms - e.commandMs);
}

}  // namespace

// In both lists the command right after GetSWVersion is one whose right answer cannot be mistaken
// for a version: Close here, the missing load below. JudgeAnswersOwnCommand compares just that
// pair, so a command put between them would leave it nothing to judge.
std::vector<SentCommand> ExchangesToSend(bool allowChanges) {
    if (!allowChanges) {
        return {SentCommand{CommandId::Open}, SentCommand{CommandId::GetSWVersion},
                SentCommand{CommandId::Close}};
    }
    // The load of a missing file right after GetSWVersion: a named failure, never a version, so
    // that a host answering each command with the answer meant for the one before is named.
    return {SentCommand{CommandId::Open},
            SentCommand{CommandId::GetSWVersion},
            kMissingLoad,
            SentCommand{CommandId::FileSave},
            SentCommand{CommandId::FileLoad},
            SentCommand{CommandId::FileAppend},
            SentCommand{CommandId::FileCSVImport},
            SentCommand{CommandId::FileXMLExport},
            SentCommand{CommandId::Close}};
}

std::string LabelOf(SentCommand kind) {
    if (kind.missingFile) {
        return "FileLoad of a missing file";
    }
    // The CSV import travels under the word "FileAppend": its label tells it apart.
    return kind.id == CommandId::FileCSVImport ? "CSV import" : CommandInfoFor(kind.id).word;
}

// The number the host itself gave, or nothing when the result may have another source. The rules
// on answers judge this and not s.result, so that the host is not blamed for a code the library
// made up. A status line "5" read by the library with a result of 5 gives 5; the same line with a
// result of -6 gives nothing.
std::optional<int> HostAnswer(const SentExchange& s) {
    if (!s.result || !s.seen || !s.answerNotJudged.empty() || s.mixed) {
        return std::nullopt;
    }
    // The library's result is the host's only when the library read it from the status: a -6 on
    // a busy file that outlived the status, or a -4 for a status gone, is the library's own.
    const LibraryRun& run = s.seen->library;
    if (run.ending != LibraryEnding::Read || !run.lineRead || run.result != *s.result) {
        return std::nullopt;
    }
    const std::string line = FirstLineOf(*run.lineRead);
    // A line without a number gives no answer, whatever result the library made of it.
    if (!HasLeadingDecimal(line) || LeadingDecimal(line.c_str()) != *s.result) {
        return std::nullopt;
    }
    return s.result;
}

// Whether the call came back without an answer the host gave in time. It tells nothing of a call
// that is still running, which has no result yet.
bool UnansweredInTime(const SentExchange& s) {
    if (!s.result) {
        return false;  // still under way: nothing more is sent
    }
    // Without a watched exchange the result is the only evidence, and just this code counts as no
    // answer.
    if (!s.seen) {
        return *s.result == QOR_MORVANE_FILE_READ_ERROR;
    }
    // The code for an unreadable status may also be a number the host wrote itself. HostAnswer
    // tells the two apart, so a host that answers with that very code is not taken for a silent
    // one.
    return !s.seen->statusMs || s.seen->library.ending != LibraryEnding::Read ||
           (*s.result == QOR_MORVANE_FILE_READ_ERROR && !HostAnswer(s));
}

// Joins what was seen into one sentence, for example "the host showed its busy file at +40 ms and
// still held it; wrote a status at +90 ms". Without a busy file the status part supplies "the
// host" itself.
std::string ShownSoFar(const SentExchange& s) {
    if (!s.seen) {
        return "the watch saw no command file";
    }
    const ObservedExchange& e = *s.seen;
    std::string shown;
    if (e.busyMs) {
        shown = "the host showed its busy file at " + At(e, *e.busyMs) +
                (e.busyGoneMs ? " and removed it at " + At(e, *e.busyGoneMs)
                              : std::string(" and still held it"));
    }
    if (e.statusMs) {
        shown += (shown.empty() ? "the host" : ";") + std::string(" wrote a status at ") +
                 At(e, *e.statusMs);
    }
    return shown.empty() ? "the host had shown no busy or status file" : shown;
}

// The library's own first look that found the busy or the status file, from its trace.
std::optional<std::size_t> FirstLookAnswered(const LibraryRun& run) {
    for (std::size_t i = 0; i < run.looks.size(); ++i) {
        // A look that did not get as far as one of the files has no value for it, which counts as
        // not found.
        if (run.looks[i].status.value_or(false) || run.looks[i].busy.value_or(false)) {
            return i;
        }
    }
    return std::nullopt;
}

// Judges by the library's own looks where there is a trace, and by the watch's times where there
// is none. The first way counts looks, the second compares milliseconds with the library's wait;
// both give the milliseconds as weight, so that Summed can pick the slowest exchange from either.
Finding JudgeAnswersInTime(const SentExchange& s) {
    if (!s.seen) {
        return NotJudged();
    }
    const ObservedExchange& e = *s.seen;
    if (e.library.traced) {
        // The caller's own truth: whether one of the library's looks found an answer.
        if (const auto look = FirstLookAnswered(e.library)) {
            const LibraryLook& found = e.library.looks[*look];
            const long long after = found.atMs - e.commandMs;
            // A look that found both files is told as having found the status.
            const std::string what = found.status.value_or(false) ? "status" : "busy";
            return Pass("slowest: " + what + " at the library's look " + std::to_string(*look + 1) +
                            ", " + Ms(after) + " after the command (" + s.label + "), limit " +
                            std::to_string(kLookLimit) + " looks",
                        after);
        }
        // The library gave up. A status that came afterwards is told with its delay: an end at
        // +500 ms and a status at +620 ms give "120 ms after the library gave up".
        if (e.library.ending == LibraryEnding::NoStatus && s.result) {
            if (e.statusMs && *e.statusMs > e.library.endMs) {
                return Fail(s.label + ": the status came at " + At(e, *e.statusMs) + ", " +
                            Ms(*e.statusMs - e.library.endMs) +
                            " after the library gave up, limit " + Ms(kLibraryWaitMs));
            }
            return Fail(s.label + ": no busy or status file within " + Ms(kLibraryWaitMs));
        }
        // No look has found an answer and the run did not end for want of a status, so there is
        // nothing to hold against the host.
        return NotJudged();
    }
    // This is used as a span since the command, so it is compared with the limit directly; busyMs
    // and statusMs are clock times and go through At to be shown.
    const auto first = e.FirstAnswerMs();
    // A busy file and a status seen in the same millisecond count as busy first.
    const std::string what =
        e.busyMs && (!e.statusMs || *e.busyMs <= *e.statusMs) ? "busy" : "status";
    if (!first) {
        // A call still under way may yet be answered; one that returned was not.
        return s.result ? Fail(s.label + ": no busy or status file within " + Ms(kLibraryWaitMs))
                        : NotJudged();
    }
    // A busy file that came no later than the status was an answer in its own right, so the
    // exchange is then judged by the time of that first answer, below.
    if (e.StatusAfterGivingUp() && (!e.busyMs || *e.busyMs > *e.statusMs)) {
        return Fail(s.label + ": the status came at " + At(e, *e.statusMs) + ", " +
                    Ms(*e.statusMs - e.library.endMs) + " after the library gave up, limit " +
                    Ms(kLibraryWaitMs));
    }
    if (*first > kLibraryWaitMs) {
        return Fail(s.label + ": " + what + " after " + Ms(*first) + ", limit " +
                    Ms(kLibraryWaitMs));
    }
    return Pass("slowest: " + what + " after " + Ms(*first) + " (" + s.label + "), limit " +
                    Ms(kLibraryWaitMs),
                *first);
}

// Checks that the busy file covers the work up to the status. A host that showed no busy file is
// not judged here, since there is no span to check.
Finding JudgeBusyWhileWorking(const SentExchange& s) {
    if (!s.seen || !s.seen->busyMs) {
        return NotJudged();
    }
    const ObservedExchange& e = *s.seen;
    // Only a strictly later time fails: both files in the same millisecond cannot be put in order.
    if (e.statusMs && *e.busyMs > *e.statusMs) {
        return Fail(s.label + ": busy file made at " + At(e, *e.busyMs) + ", after the status at " +
                    At(e, *e.statusMs) + ": it showed no work");
    }
    // Between the busy file's end and the status a caller would find neither file and could not
    // tell a working host from an absent one. With busy gone at +80 ms and the status at +95 ms,
    // the rule fails.
    if (e.busyGoneMs && (!e.statusMs || *e.busyGoneMs < *e.statusMs)) {
        return Fail(s.label + ": busy file gone at " + At(e, *e.busyGoneMs) + ", status " +
                    (e.statusMs ? "readable at " + At(e, *e.statusMs) : "never written"));
    }
    if (!e.statusMs) {
        return NotJudged();  // still at work when the watch ended
    }
    return Pass();
}

// Judges how long the busy file outlives the status, which is the opposite side of
// JudgeBusyWhileWorking: that rule wants it to stay until the status, this one wants it gone soon
// after.
Finding JudgeBusyDroppedInTime(const SentExchange& s) {
    if (!s.seen) {
        return NotJudged();
    }
    const ObservedExchange& e = *s.seen;
    // A busy file gone by the time of the status leaves no gap to measure.
    if (!e.statusMs || !e.busyMs || (e.busyGoneMs && *e.busyGoneMs <= *e.statusMs)) {
        return NotJudged();
    }
    if (!e.busyGoneMs) {
        return Fail(s.label + ": busy file still there " + Ms(kLibraryWaitMs) +
                    " after the status, limit " + Ms(kLibraryWaitMs));
    }
    const long long gap = *e.busyGoneMs - *e.statusMs;
    // A gap of exactly the limit still passes.
    if (gap > kLibraryWaitMs) {
        return Fail(s.label + ": busy gone " + Ms(gap) + " after the status, limit " +
                    Ms(kLibraryWaitMs));
    }
    return Pass("busy gone at most " + Ms(gap) + " after the status, limit " + Ms(kLibraryWaitMs),
                gap);
}

// Where the leading decimal of `line` ends (0 when it has none).
std::size_t NumberEnd(const std::string& line) {
    // Line feeds are not skipped, as the callers pass a single line.
    std::size_t i = line.find_first_not_of(" \t\v\f\r");
    if (i == std::string::npos) {
        return 0;
    }
    if (line[i] == '+' || line[i] == '-') {
        ++i;
    }
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
    }
    // A sign with no digits after it is no number and gives 0. For " -12 ok" the digits start at 2
    // and the result is 4, the index of the blank after them.
    return i > digits ? i : 0;
}

// Checks the first status line from the most particular fault to the most general, so that the
// evidence names the cause: a byte-order mark or a NUL byte would otherwise be told as a missing
// number or as extra text.
Finding JudgeStatusFormat(const SentExchange& s) {
    if (!s.seen || !s.seen->statusMs) {
        return NotJudged();
    }
    const ObservedExchange& e = *s.seen;
    // The status line stands in where the whole text was not kept.
    const std::string& text = e.statusText.empty() ? e.statusLine : e.statusText;
    std::string first = text.substr(0, text.find('\n'));
    // A status written with CR LF line ends is accepted; its CR is not part of the line.
    if (!first.empty() && first.back() == '\r') {
        first.pop_back();
    }
    // What a caller got of it, where the library read it.
    const std::string got = e.library.ending == LibraryEnding::Read && e.library.lineRead
                                ? ": the library got " + std::to_string(e.callerResult)
                                : std::string();
    if (first.rfind("\xEF\xBB\xBF", 0) == 0) {
        return Fail(s.label +
                    ": the first line begins with a byte-order mark, which the library "
                    "reads as no number" +
                    got);
    }
    // In UTF-16 the digit "5" is the byte 0x35 and a zero byte, so a NUL in the line hints at that
    // encoding.
    if (first.find('\0') != std::string::npos) {
        return Fail(s.label + ": the first line \"" + Shown(first) +
                    "\" holds a NUL byte (a UTF-16 status?), where the library stops reading" +
                    got);
    }
    // From here on the line is what the library makes of the text, which may be shorter than the
    // first line itself.
    const std::string line = StatusLineRead(text);
    if (!HasLeadingDecimal(line)) {
        // On a long first line the evidence adds the library's limit, since a number may stand
        // beyond it.
        return Fail(
            s.label + ": first line \"" + line + "\" has no number" +
            (first.size() >= kStatusLineChars
                 ? " in the " + std::to_string(kStatusLineChars) + " characters the library reads"
                 : std::string()));
    }
    const std::size_t end = NumberEnd(first);
    // Blanks and tabs after the number are allowed: "7 " passes and "7 ok" fails.
    if (first.find_first_not_of(" \t", end) != std::string::npos) {
        return Fail(s.label + ": the first line \"" + Shown(first) +
                    "\" holds more than its number, which the library ignores" + got);
    }
    return Pass();
}

// Checks that the host leaves the command and status files for the library to remove. Each test
// below looks for a removal that came too early to be the library's.
Finding JudgeLeavesRemoval(const SentExchange& s) {
    if (!s.seen || !s.result) {
        return NotJudged();  // under way: the library has removed nothing yet
    }
    const ObservedExchange& e = *s.seen;
    // The library removes the command file only once it has read a status (or, before its own
    // command, at the start of the next exchange, which this one does not see).
    const LibraryRun& run = e.library;
    // The two times come from different clocks, so the removal must be earlier by more than the
    // allowance. Gone at 1000 with a last look at 1025 passes; with a last look at 1026 it fails.
    if (run.traced && e.commandGoneMs && !run.looks.empty() &&
        *e.commandGoneMs + kClocksApartMs < run.looks.back().atMs) {
        return Fail(s.label + ": the command file went at " + At(e, *e.commandGoneMs) +
                    ", before the library's last look at " + At(e, run.looks.back().atMs));
    }
    // Both times here are the watch's own, so no allowance is needed. This test also works without
    // a trace.
    if (e.commandGoneMs && (!e.statusMs || *e.commandGoneMs < *e.statusMs)) {
        return Fail(s.label + ": the command file went at " + At(e, *e.commandGoneMs) +
                    ", before any status");
    }
    // The library removes the status file only after reading it, however long the busy file
    // lingered: a status that went before its read, or between two of its looks, went by
    // another hand.
    if (HostRemovedStatus(e)) {
        return Fail(s.label + ": the status file went at " + At(e, *e.statusGoneMs) +
                    ", before the library read it (it got " + std::to_string(*s.result) + ")");
    }
    return Pass();
}

// Judges the form of the answer, not success: a named error passes as well as 0, and the evidence
// shows which it was. Positive numbers and codes below the named range fail.
Finding JudgeOpenCloseResults(const SentExchange& s) {
    const auto answer = HostAnswer(s);
    if ((s.kind != SentCommand{CommandId::Open} && s.kind != SentCommand{CommandId::Close}) ||
        !answer) {
        return NotJudged();
    }
    if (*answer != 0 && !IsNamedError(*answer)) {
        return Fail(s.label + " answered " + std::to_string(*answer) +
                    ", not 0 or a code from -1 to -7");
    }
    return Pass(s.label + " = " + std::to_string(*answer));
}

Finding JudgeVersionPacking(const SentExchange& s) {
    const auto answer = HostAnswer(s);
    if (s.kind != SentCommand{CommandId::GetSWVersion} || !answer) {
        return NotJudged();
    }
    const int result = *answer;
    // The sign is tested first, so the remark on the upper bits is added only to a number that is
    // not negative.
    if (result < 0 || (static_cast<unsigned>(result) & 0xFF000000u) != 0) {
        return Fail("GetSWVersion answered " + std::to_string(result) +
                    (result < 0 ? "" : ": bits 24 to 31 are not clear"));
    }
    char version[32];
    // Each of the three low bytes is shown as two hexadecimal digits: 66051 is 0x010203 and gives
    // "01.02.03".
    std::snprintf(version, sizeof version, "%02X.%02X.%02X", (result >> 16) & 0xFF,
                  (result >> 8) & 0xFF, result & 0xFF);
    return Pass("version " + std::string(version) + " (" + std::to_string(result) + ")");
}

Finding JudgeFileCommandResults(const SentExchange& s) {
    const auto answer = HostAnswer(s);
    if (!IsFileCommand(s.kind) || !answer) {
        return NotJudged();
    }
    const std::string said = s.label + " answered " + std::to_string(*answer);
    // The load of a missing file is judged the other way round: it must fail, and with a named
    // code. For the other file commands 0 or more is success, so a named error fails here although
    // it passes for Open and Close.
    if (s.kind == kMissingLoad ? !IsNamedError(*answer) : *answer < 0) {
        return Fail(said);
    }
    // No value means that nothing is known about the file, which is not held against the host;
    // only a known false fails.
    if (s.fileWritten && !*s.fileWritten) {
        return Fail(said + " but wrote no file");
    }
    return Pass(s.label + " = " + std::to_string(*answer));
}

// Finds a host whose answers lag one command behind, by comparing an answer with the one before
// it. It needs kindBefore and answerBefore, which Judge fills in through WithTheOneBefore before
// it runs the rules.
Finding JudgeAnswersOwnCommand(const SentExchange& s) {
    const auto answer = HostAnswer(s);
    const bool toldApart = s.kind == SentCommand{CommandId::Open} ||
                           s.kind == SentCommand{CommandId::Close} || s.kind == kMissingLoad;
    if (!toldApart || s.kindBefore != SentCommand{CommandId::GetSWVersion} || !answer ||
        !s.answerBefore) {
        return NotJudged();
    }
    // A version is more than 0; an Open, a Close or a load that must fail answers 0 or less:
    // the two are told apart.
    if (*s.answerBefore <= 0 && *answer > 0) {
        // For example, GetSWVersion answered 0, as an Open does, and the Close after it answered
        // 66051.
        return Fail("GetSWVersion answered " + std::to_string(*s.answerBefore) + ", and " +
                    s.label + " answered " + std::to_string(*answer) +
                    ", as GetSWVersion is: the host answers each command with the answer "
                    "meant for the one before");
    }
    if (*s.answerBefore > 0 && *answer <= 0) {
        return Pass();
    }
    // Two answers on the same side of zero fit either case, so they prove neither.
    return NotJudged();
}

// A call with no result yet has nothing to compare, so once the watch has seen its command it does
// not count as seen in part.
bool SeenOnlyInPart(const SentExchange& exchange) {
    if (!exchange.seen) {
        return true;  // the call wrote a command file, yet the watch saw none
    }
    // A host that drops its status at once looks like a blind watch to the events alone; the
    // library's own result tells them apart: it read a status that the watch missed.
    return exchange.seen->incomplete && exchange.result &&
           *exchange.result != exchange.seen->callerResult;
}

// Also true for an empty list. An exchange the watch did not see is no sign of a host either way
// and does not change the result.
bool NoHostAnswered(const std::vector<SentExchange>& sent) {
    for (const SentExchange& s : sent) {
        if (s.seen && s.seen->FirstAnswerMs()) {
            return false;
        }
    }
    return true;
}

std::string RuleText(const HostRule& rule) {
    std::string text = rule.judges;
    const std::pair<std::string, std::string> written[] = {
        {"{looks}", LookLimitText() + " (" + LibraryWaitText() + ")"},
        {"{status-chars}", std::to_string(kStatusLineChars)},
    };
    for (const auto& [name, value] : written) {
        // The search goes on after the inserted value, so a value that held its own placeholder
        // could not make it loop forever.
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

namespace {

// Each exchange with the one sent before it and what the host answered that one.
std::vector<SentExchange> WithTheOneBefore(std::vector<SentExchange> sent) {
    // The first exchange has none before it and keeps its fields as given. HostAnswer does not
    // read the two fields set here, so the order of the steps does not matter.
    for (std::size_t index = 1; index < sent.size(); ++index) {
        sent[index].kindBefore = sent[index - 1].kind;
        sent[index].answerBefore = HostAnswer(sent[index - 1]);
    }
    return sent;
}

// True when a rule that finds it fails: answers meant for the command before prove nothing of
// their own commands.
bool AnswersLateByOne(const std::vector<SentExchange>& sent) {
    for (const HostRule& rule : kHostRules) {
        for (const SentExchange& s : sent) {
            // Any one failure of such a rule is enough. Mixed exchanges are passed over, as in
            // Summed.
            if (rule.findsLateByOne && !s.mixed && rule.judge(s).kind == Finding::Kind::Fail) {
                return true;
            }
        }
    }
    return false;
}

bool Wanted(const HostRule& rule, const std::vector<std::string>& rules) {
    // An empty list asks for every rule.
    return rules.empty() || std::find(rules.begin(), rules.end(), rule.name) != rules.end();
}

Verdict NotChecked(const HostRule& rule, std::string why) {
    return {rule.name, false, true, std::move(why), {}};
}

// The rule over every exchange it can judge: its failures, else its passes as it sums them up.
Verdict Summed(const HostRule& rule, const std::vector<SentExchange>& sent) {
    std::string failures, passes;
    std::vector<std::size_t> failing, passing, judged;
    std::optional<std::size_t> worst;
    // Below zero, so that a pass of weight 0 can still become the worst.
    long long worstWeight = -1;
    std::string worstEvidence;
    for (std::size_t index = 0; index < sent.size(); ++index) {
        const SentExchange& s = sent[index];
        // A mixed exchange is not judged by any rule.
        const Finding finding = s.mixed ? NotJudged() : rule.judge(s);
        if (finding.kind == Finding::Kind::NotJudged) {
            continue;
        }
        judged.push_back(index);
        if (finding.kind == Finding::Kind::Fail) {
            // The evidence, and what a caller made of it.
            std::string evidence = finding.evidence;
            if (const std::string why = s.seen ? WhatHappened(*s.seen) : ""; !why.empty()) {
                // Evidence that already ends in a full stop gets only a space, so that the stop is
                // not doubled.
                evidence += (evidence.empty() || evidence.back() == '.' ? " " : ". ") + why;
            }
            failures += (failures.empty() ? "" : "; ") + evidence;
            failing.push_back(index);
        } else if (!finding.evidence.empty()) {
            passes += (passes.empty() ? "" : ", ") + finding.evidence;
            passing.push_back(index);
            // Of equal weights the first exchange is kept.
            if (finding.weight > worstWeight) {
                worstWeight = finding.weight;
                worstEvidence = finding.evidence;
                worst = index;
            }
        }
    }
    // One failure decides the rule, however many exchanges passed; the passes are then not told.
    if (!failures.empty()) {
        return {rule.name, true, false, failures, failing};
    }
    if (judged.empty()) {
        // Nothing held, so nothing passed; on answers, the library's own results, or answers
        // that may be late, prove nothing.
        return NotChecked(rule, rule.nothingToJudge);
    }
    // Only passes with evidence can be the worst. If none had any, the count of exchanges below is
    // told instead.
    if (rule.summary == PassSummary::Worst && worst) {
        return {rule.name, true, true, worstEvidence, {*worst}};
    }
    if (rule.summary == PassSummary::Each && !passes.empty()) {
        return {rule.name, true, true, passes, passing};
    }
    return {
        rule.name, true, true,
        "held in " + std::to_string(judged.size()) + " exchange" + (judged.size() == 1 ? "" : "s"),
        judged};
}

}  // namespace

// Gives one verdict for each wanted rule, in the order of kHostRules. A rule that cannot be judged
// still gets a verdict, with the reason, so that a report shows it as skipped and does not drop
// it.
std::vector<Verdict> Judge(const std::vector<SentExchange>& sentAsGiven, bool allowChanges,
                           const std::vector<std::string>& rules) {
    const std::vector<SentExchange> sent = WithTheOneBefore(sentAsGiven);
    // Looks through all the host rules, not just the wanted ones: answers that lag behind spoil
    // the others even when the rule that finds them was not asked for.
    const bool lateByOne = AnswersLateByOne(sent);
    std::vector<Verdict> verdicts;
    for (const HostRule& rule : kHostRules) {
        if (!Wanted(rule, rules)) {
            continue;
        }
        if (rule.needsChanges && !allowChanges) {
            verdicts.push_back(NotChecked(
                rule, "not checked: it changes the host's script; needs --allow-changes"));
        } else if (lateByOne && rule.onAnswers && !rule.findsLateByOne) {
            // The rule that finds the lag does not come here. It is summed as usual, and so
            // reports the failure that explains these skips.
            verdicts.push_back(NotChecked(rule,
                                          "not judged: the host answers each command with the "
                                          "answer meant for the one before"));
        } else {
            verdicts.push_back(Summed(rule, sent));
        }
    }
    return verdicts;
}

std::string TextReport(const std::vector<Verdict>& verdicts, bool allowChanges,
                       const std::vector<std::string>& notes) {
    std::string text;
    if (!allowChanges) {
        text +=
            "check-host: sent only Open, GetSWVersion and Close; nothing changed the host's "
            "script\n";
    }
    for (const std::string& note : notes) {
        text += "check-host: " + note + "\n";
    }
    for (const Verdict& v : verdicts) {
        char name[32];
        // Pads the name to 22 characters so that the outcomes line up. The buffer holds 31
        // characters and its end mark; snprintf cuts what is longer.
        std::snprintf(name, sizeof name, "%-22s", v.rule.c_str());
        text += std::string(name) + NamesOf(v.outcome()).word + "  " + v.evidence + "\n";
    }
    return VisibleText(text, LineEnds::Kept);
}

// Gives one JSON object on one line. Notes and evidence go through JsonString, since they may
// quote what a host wrote.
std::string JsonReport(const std::vector<Verdict>& verdicts, bool allowChanges,
                       const std::vector<std::string>& notes) {
    std::string json =
        "{\"changes_allowed\":" + std::string(allowChanges ? "true" : "false") + ",\"notes\":[";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        json += std::string(i == 0 ? "" : ",") + JsonString(notes[i]);
    }
    json += "],\"rules\":[";
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const Verdict& v = verdicts[i];
        json += std::string(i == 0 ? "" : ",") + "{\"rule\":" + JsonString(v.rule) +
                ",\"result\":" + JsonString(NamesOf(v.outcome()).json) +
                ",\"evidence\":" + JsonString(v.evidence) + "}";
    }
    return json + "]}\n";
}

std::string JunitReport(const std::vector<Verdict>& verdicts,
                        const std::vector<std::string>& notes) {
    // Counted before any output, because the totals are attributes of the opening tag, ahead of
    // the test cases.
    int failures = 0;
    int skipped = 0;
    for (const Verdict& v : verdicts) {
        failures += v.outcome() == Outcome::Fail ? 1 : 0;
        skipped += v.outcome() == Outcome::Skip ? 1 : 0;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"morvanectl check-host\" tests=\"" + std::to_string(verdicts.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" skipped=\"" + std::to_string(skipped) +
           "\">\n";
    for (const Verdict& v : verdicts) {
        xml += "  <testcase classname=\"check-host\" name=\"" + MarkupEscaped(v.rule) + "\"";
        if (v.outcome() == Outcome::Skip) {
            // The reason a rule was not checked goes into the message, so a skipped case explains
            // itself.
            xml +=
                ">\n    <skipped message=\"" + MarkupEscaped(v.evidence) + "\"/>\n  </testcase>\n";
        } else if (v.outcome() == Outcome::Fail) {
            xml += ">\n    <failure message=\"" + MarkupEscaped(v.evidence) + "\">" +
                   MarkupEscaped(v.evidence) + "</failure>\n  </testcase>\n";
        } else {
            xml += ">\n    <system-out>" + MarkupEscaped(v.evidence) +
                   "</system-out>\n  </testcase>\n";
        }
    }
    // The notes belong to the run and not to one rule, so they go to the suite's own output after
    // the last test case.
    if (!notes.empty()) {
        std::string all;
        for (const std::string& note : notes) {
            all += note + "\n";
        }
        xml += "  <system-out>" + MarkupEscaped(all) + "</system-out>\n";
    }
    return xml + "</testsuite>\n";
}

}  // namespace morvane
