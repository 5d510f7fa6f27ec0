// SPDX-License-Identifier: MIT
#include "morvane/session_compare.h"

#include "morvane/caller_truth.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "morvane/exchange_json.h"
#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/json_text.h"
#include "morvane/scenario.h"
#include "morvane/sequence_diff.h"
#include "morvane/visible_text.h"

namespace morvane {

namespace {

// Differences within one look are the same: two recordings of one session differ by a
// millisecond here and there.
constexpr long long kToleranceMs = kPollInterval.count();

// Long enough after its last event for the library's run over an exchange to end.
long long Settled(long long lastMs) {
    // Callers pass the last event as the exchange's own times count it, so the margin of two waits
    // and two looks goes on top of that event, however late it came.
    return lastMs + 2 * kLibraryWaitMs + 2 * kPollInterval.count();
}

// How much more of an exchange's history each step of the library's run over it is told: a
// wait's worth at a time, as the watch tells it, so that the readings it no longer needs are
// let go (told whole at once, a busy file held for 8,000 s took 7 s; so, 0.02 s).
constexpr long long kStepMs = kLibraryWaitMs;

// The library's run over a made exchange, as far as `untilMs`.
void RunAsFar(ObservedExchange& e, long long untilMs) {
    const ExchangeHistory history = HistoryOf(e);
    LibraryReadings readings(e.commandMs);
    // The history is whole from the start and only `known` moves on. With `untilMs` two and a half
    // steps after the command, Extend is called three times, the last one cut short by the min;
    // with `untilMs` at or before the command it isn't called at all.
    for (long long known = e.commandMs; known < untilMs;) {
        known = std::min(known + kStepMs, untilMs);
        readings.Extend(history, known, false);
    }
    // This overwrites the span the caller asked for, so a run cut short by the budget leaves the
    // shorter span here.
    e.seenUntilMs = untilMs;
    ExchangeObserver::Conclude(e, readings.Run());
}

// What the library's run over each exchange may still take of the session's looks.
class RunBudget {
public:
    explicit RunBudget(long long mostMs) : leftMs_(mostMs) {}

    // Runs the library over `seen` as far as it was seen (its seenUntilMs), or as far as the
    // budget allows; false when that was not far enough.
    bool Conclude(ObservedExchange& seen) {
        // Taken before the run, because RunAsFar replaces seenUntilMs with the point it got to.
        const long long wanted = seen.seenUntilMs - seen.commandMs;
        RunAsFar(seen, seen.commandMs + std::min(wanted, leftMs_));
        // Both halves are needed. A run that ended within the budget is good even if more was
        // wanted, and a run still unfinished after its whole span is a real "under way", which is
        // kept as an exchange without a result and not refused.
        if (!seen.Finished() && wanted > leftMs_) {
            return false;
        }
        // The charge is the time the library took, not the span wanted, so an exchange answered at
        // once costs little even where its busy file stood for hours. It is at least one look, so
        // a long list of instant exchanges still uses the budget up. This may take leftMs_ below
        // zero; the next run then gets no time at all.
        leftMs_ -= std::max<long long>(kPollInterval.count(), seen.library.endMs - seen.commandMs);
        return true;
    }

private:
    // Library time left for the whole session, in ms. ReadSession makes one budget and passes it
    // by reference, so what one exchange uses is gone for those after it.
    long long leftMs_;
};

// The text speaks of a week, but the limit itself comes in as ReadSession's mostLookedMs: change
// one and the other has to follow.
constexpr const char* kOverBudget =
    "its exchanges last longer in all than compare runs the library over one session (a week of "
    "its looks), as their times say";

// What a caller got, from the library's run over the exchange.
SessionExchange Summed(ObservedExchange seen, int line) {
    SessionExchange s;
    s.line = line;
    // An unfinished exchange keeps an empty result; ResultText and SameResult take that as "under
    // way".
    if (seen.Finished()) {
        s.result = seen.callerResult;
        s.possibleResults = seen.PossibleResults();
    }
    // Times are turned from the session's clock into offsets from the command, so that two
    // sessions can be compared. Command at 1000, status at 1120 and busy file gone at 1150 give
    // answeredMs 120 and lingerMs 30. A busy file never seen to go leaves lingerMs empty.
    if (seen.statusMs) {
        s.answeredMs = *seen.statusMs - seen.commandMs;
        if (seen.BusyAtStatus() && seen.busyGoneMs) {
            s.lingerMs = *seen.busyGoneMs - *seen.statusMs;
        }
    }
    s.hostRemovedStatus = HostRemovedStatus(seen);
    s.why = WhatHappened(seen);
    // Moved last, since everything above still reads `seen`.
    s.seen = std::move(seen);
    return s;
}

// A recorded rule as a fresh stand-in replays it: the busy file from the command on, the
// status after delay-ms, the busy file after it for linger-looks and linger-ms.
ObservedExchange Replayed(const hostsim::Rule& rule) {
    ObservedExchange e;
    // The rule must have an exact command; ReadRecording skips those without one before it calls
    // this.
    e.command = *rule.exact;
    const long long delay = rule.delay.count();
    // Looks and milliseconds add up: three looks and 50 ms hold the busy file for three poll
    // intervals and 50 ms more.
    const long long linger = rule.lingerLooks * kPollInterval.count() + rule.linger.count();
    // The order of the cases matters: neverAnswer is asked first, so it wins over busyForever, and
    // in both the status stays empty. With neverAnswer and no delay, no busy file is put in
    // either.
    if (rule.neverAnswer) {
        if (delay > 0) {  // held that long, dropped with no answer
            e.busyMs = 0;
            e.busyGoneMs = delay;
        }
        e.seenUntilMs = Settled(delay);
    } else if (rule.busyForever) {
        // With no busyGoneMs the file stands to the end of what was seen.
        e.busyMs = 0;
        e.seenUntilMs = Settled(0);
    } else {
        e.busyMs = 0;
        e.statusMs = delay;
        e.busyGoneMs = delay + linger;
        // A raw status wins over a number, and a rule with neither answers 0. The text then goes
        // through StatusLineRead, as RuleOf does with a status really seen, so both sides of the
        // comparison cut the line alike.
        e.statusText = rule.rawStatus ? *rule.rawStatus + "\n"
                       : rule.result  ? std::to_string(*rule.result) + "\n"
                                      : std::string("0\n");
        e.statusLine = StatusLineRead(e.statusText);
        long long last = delay + linger;
        // The status may go before or after the busy file, and the run has to cover the later of
        // the two: delay 200, linger 50 and removal after 100 give 250 and 300, so `last` is 300.
        if (rule.removeStatusAfter) {
            e.statusGoneMs = delay + rule.removeStatusAfter->count();
            last = std::max(last, *e.statusGoneMs);
        }
        e.seenUntilMs = Settled(last);
    }
    return e;
}

SessionRead Refused(SessionRead read, int line, std::string error) {
    read.errorLine = line;
    read.error = std::move(error);
    read.session.exchanges.clear();
    return read;
}

SessionRead ReadWatchLog(const std::string& name, std::string_view text, RunBudget& budget) {
    SessionRead read;
    read.session.name = name;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line feed gives npos, which the min turns into the text's size;
        // `at` then passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counted before blank lines are skipped, so that errors and exchanges name the line an
        // editor shows.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        WatchedLineRead watched = ReadExchangeJson(line);
        if (!watched.line) {
            return Refused(std::move(read), number, watched.error);
        }
        WatchedLine& w = *watched.line;
        ObservedExchange& e = w.exchange;
        long long last = 0;
        // The latest of the file events decides how far the run goes; an event that never came
        // counts as 0.
        for (const auto& ms : {e.busyMs, e.busyGoneMs, e.statusMs, e.statusGoneMs}) {
            last = std::max(last, ms.value_or(0));
        }
        e.seenUntilMs = Settled(last);
        if (!budget.Conclude(e)) {
            return Refused(std::move(read), number, kOverBudget);
        }
        SessionExchange s = Summed(std::move(e), number);
        // What the watch said of it, where it said so: its own run saw more than these fields.
        if (w.resultTold) {
            // A told result that is empty means the watch saw the exchange still under way, and it
            // clears what the run above found. The list is the one told, else the single result,
            // else empty, so it never disagrees with `result`: a told 4 without a list becomes
            // {4}.
            s.result = w.result;
            s.possibleResults = !w.possibleResults.empty() ? w.possibleResults
                                : w.result                 ? std::vector<int>{*w.result}
                                                           : std::vector<int>{};
        }
        if (w.why) {
            s.why = *w.why;
        }
        if (w.hostRemovedStatus) {
            s.hostRemovedStatus = *w.hostRemovedStatus;
        }
        read.session.exchanges.push_back(std::move(s));
    }
    return read;
}

// Whether a scenario is a recording: it begins with record's header, or (as record wrote before
// it had one) each of its rules is one exchange, an exact command used once, but for a last
// fallback rule. The line of the first rule that is no exchange, or 0.
int NotAnExchange(std::string_view text, const std::vector<hostsim::Rule>& rules) {
    const std::string_view header = hostsim::kRecordingHeader;
    // Only the first lines are compared. With the header there, the rules are not checked one by
    // one, and a recording without any exchange is accepted.
    if (text.substr(0, header.find('\n')) == header.substr(0, header.find('\n'))) {
        return 0;
    }
    if (rules.empty()) {
        return -1;
    }
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const bool exchange = rules[k].exact && rules[k].timesLeft == 1;
        // The one exception is a last rule without exact=, and only after at least one exchange.
        // Two exact rules and then "*" pass; a lone "*" is returned as no exchange.
        if (!exchange && !(k + 1 == rules.size() && k > 0 && !rules[k].exact)) {
            return rules[k].line;
        }
    }
    return 0;
}

SessionRead ReadRecording(const std::string& name, std::string_view text, RunBudget& budget) {
    SessionRead read;
    read.session.name = name;
    const hostsim::ScenarioParse parsed = hostsim::ParseScenario(text);
    // A scenario that does not parse is refused with the parser's own line and message, before its
    // rules are judged.
    if (!parsed.error.empty()) {
        return Refused(std::move(read), parsed.errorLine, parsed.error);
    }
    if (const int odd = NotAnExchange(text, parsed.rules); odd != 0) {
        return Refused(std::move(read), std::max(odd, 0),
                       odd < 0 ? "neither a recording of morvanectl record (no rule, and not its "
                                 "header) nor a log of watch --json"
                               : "a scenario written by hand, not a recording of morvanectl "
                                 "record: this rule is no one exchange (exact= and times=1)");
    }
    // Each rule for one exact command text is an exchange, in order, named by its line; a
    // fallback rule is none.
    for (const hostsim::Rule& rule : parsed.rules) {
        if (!rule.exact) {
            continue;
        }
        ObservedExchange e = Replayed(rule);
        if (!budget.Conclude(e)) {
            return Refused(std::move(read), rule.line, kOverBudget);
        }
        read.session.exchanges.push_back(Summed(std::move(e), rule.line));
    }
    return read;
}

// "4", "4 or -6", "under way".
std::string ResultText(const SessionExchange& s) {
    if (!s.result) {
        return "under way";
    }
    std::string text;
    for (const int result : s.possibleResults) {
        text += (text.empty() ? "" : " or ") + std::to_string(result);
    }
    return text.empty() ? std::to_string(*s.result) : text;
}

// The same result: both under way, or results each may have had in common, or one seen only
// in part.
bool SameResult(const SessionExchange& a, const SessionExchange& b) {
    // Asked before the partial view below, so an exchange under way differs from a finished one
    // even where one of them was seen only in part.
    if (!a.result || !b.result) {
        return !a.result && !b.result;
    }
    // Seen only in part, an exchange may have had another result than the files it saw give.
    if (a.seen.incomplete || b.seen.incomplete) {
        return true;
    }
    // An empty list stands for the single result. One shared value is enough: {4, -6} is the same
    // as {4} and also as {-6}, though those two differ from each other, so sameness can't be
    // carried on from one pair to the next.
    const auto& as = a.possibleResults.empty() ? std::vector<int>{*a.result} : a.possibleResults;
    const auto& bs = b.possibleResults.empty() ? std::vector<int>{*b.result} : b.possibleResults;
    return std::any_of(as.begin(), as.end(), [&bs](int result) {
        return std::find(bs.begin(), bs.end(), result) != bs.end();
    });
}

std::string At(const std::optional<long long>& ms) {
    return ms ? "+" + std::to_string(*ms) + " ms" : std::string("never");
}

bool Apart(const std::optional<long long>& a, const std::optional<long long>& b) {
    // A time that only one side has is always a difference; two missing times are none.
    if (!a || !b) {
        return a.has_value() != b.has_value();
    }
    // Exactly one look apart still counts as the same.
    return std::max(*a, *b) - std::min(*a, *b) > kToleranceMs;
}

std::string Side(const Session& session, const std::optional<std::size_t>& index) {
    if (!index) {
        return "null";
    }
    const SessionExchange& s = session.exchanges[*index];
    const auto ms = [](const std::optional<long long>& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    std::string possible;  // where what was seen allows more than one
    // The size test stands in the loop's condition, so a single result writes no field. For {4,
    // -6} the loop leaves the bracket open, and the line after it closes it.
    for (std::size_t k = 0; s.possibleResults.size() > 1 && k < s.possibleResults.size(); ++k) {
        possible +=
            (k == 0 ? ",\"possible_results\":[" : ",") + std::to_string(s.possibleResults[k]);
    }
    possible += possible.empty() ? "" : "]";
    // Exchanges are numbered from 1 here, while the index counts from 0.
    return "{\"exchange\":" + std::to_string(*index + 1) + ",\"line\":" + std::to_string(s.line) +
           ",\"command\":" + JsonString(s.seen.command) +
           ",\"result\":" + (s.result ? std::to_string(*s.result) : std::string("null")) +
           possible + ",\"answered_ms\":" + ms(s.answeredMs) + ",\"linger_ms\":" + ms(s.lingerMs) +
           ",\"host_removed_status\":" + (s.hostRemovedStatus ? "true" : "false") +
           ",\"why\":" + (s.why.empty() ? std::string("null") : JsonString(s.why)) + "}";
}

struct Counts {
    std::size_t same = 0, changed = 0, onlyA = 0, onlyB = 0;
};

Counts Count(const std::vector<ComparedPair>& pairs) {
    Counts counts;
    for (const ComparedPair& pair : pairs) {
        // Relies on each pair having at least one side, as Compare builds them: a pair without A
        // is taken to have B.
        if (!pair.a) {
            ++counts.onlyB;
        } else if (!pair.b) {
            ++counts.onlyA;
        } else {
            ++(pair.differences.empty() ? counts.same : counts.changed);
        }
    }
    return counts;
}

}  // namespace

int TellFromTrace(Session& session, const std::vector<TracedCall>& calls) {
    // One flag per call, shared by the whole pass: exchanges are served in session order, and a
    // call given to one is marked as used for those after it.
    std::vector<bool> taken(calls.size(), false);
    int told = 0;
    for (SessionExchange& s : session.exchanges) {
        const std::size_t k = CallFor(calls, s.seen, taken);
        if (k == calls.size()) {
            continue;
        }
        taken[k] = true;
        TellFrom(s.seen, calls[k]);
        const int line = s.line;
        // The summary is made anew from the exchange TellFrom was given, so result, times and
        // reason agree with each other again. It replaces the whole entry, including what a watch
        // log had told of it; only the line is carried over.
        s = Summed(std::move(s.seen), line);
        ++told;
    }
    return told;
}

SessionRead ReadSession(const std::string& name, const std::string& whole, long long mostLookedMs) {
    std::string_view text = whole;
    SessionRead read;
    read.session.name = name;
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    // Taken off first, or the mark would hide both the '{' that tells a log and the header that
    // tells a recording.
    if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        text.remove_prefix(kUtf8Mark.size());  // as Notepad and PowerShell save UTF-8
    }
    // Without a mark, exactly one zero byte among the first two gives UTF-16 away: a '{' is 7B 00
    // in one byte order and 00 7B in the other.
    const bool utf16 = text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                                            (text[0] == '\xFE' && text[1] == '\xFF') ||
                                            (text[0] == '\0') != (text[1] == '\0'));
    if (utf16) {
        return Refused(std::move(read), 0,
                       "UTF-16 text (as PowerShell 5's > writes it): save it as UTF-8, "
                       "for instance with Out-File -Encoding utf8");
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return Refused(std::move(read), 0,
                       "empty: neither a recording of morvanectl record nor a log of watch "
                       "--json");
    }
    RunBudget budget(mostLookedMs);
    // The first visible character picks the reader, but the text is handed over from its start, so
    // leading blank lines still count in the line numbers.
    return text[first] == '{' ? ReadWatchLog(name, text, budget)
                              : ReadRecording(name, text, budget);
}

// An empty list means the same exchange; Count, AnyDifference and both reports go by that.
std::vector<std::string> Differences(const SessionExchange& a, const SessionExchange& b,
                                     const CompareOptions& options) {
    std::vector<std::string> differences;
    if (!SameResult(a, b)) {
        differences.push_back(ResultText(a) + " -> " + ResultText(b));
    }
    if (!options.ignoreTiming) {
        if (Apart(a.answeredMs, b.answeredMs)) {
            differences.push_back("answered at " + At(a.answeredMs) + " -> " + At(b.answeredMs));
        }
        // A busy file kept for no more than one look is treated as not kept at all. The message
        // below prints the times as they were, with 0 where none is known.
        const auto linger = [](const std::optional<long long>& ms) {
            return ms && *ms > kToleranceMs ? ms : std::nullopt;
        };
        if (Apart(linger(a.lingerMs), linger(b.lingerMs))) {
            differences.push_back("busy file kept " + std::to_string(a.lingerMs.value_or(0)) +
                                  " ms after the status -> " +
                                  std::to_string(b.lingerMs.value_or(0)) + " ms");
        }
    }
    if (a.hostRemovedStatus != b.hostRemovedStatus) {
        differences.push_back(std::string("the host removed its own status: ") +
                              (a.hostRemovedStatus ? "yes" : "no") + " -> " +
                              (b.hostRemovedStatus ? "yes" : "no"));
    }
    // Only whether there is a reason is compared, not its wording: two different reasons add
    // nothing here. The prefix names the side that has one.
    if (a.why.empty() != b.why.empty()) {
        differences.push_back((a.why.empty() ? "B: " : "A: ") + (a.why.empty() ? b.why : a.why));
    }
    return differences;
}

std::vector<ComparedPair> Compare(const Session& a, const Session& b,
                                  const CompareOptions& options) {
    // Each command text as one number in both sessions, compared as diff compares lines.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    // A new text gets the map's size before it goes in, so numbers run from 0 without gaps:
    // commands x, y, x in A and y, z in B become 0, 1, 0 and 1, 2. The keys are views into the
    // sessions' own strings, which must not change while the map is in use.
    const auto symbols = [&numbers](const Session& session) {
        std::vector<std::uint32_t> out;
        out.reserve(session.exchanges.size());
        for (const SessionExchange& s : session.exchanges) {
            const auto number = static_cast<std::uint32_t>(numbers.size());
            out.push_back(numbers.try_emplace(s.seen.command, number).first->second);
        }
        return out;
    };
    const std::vector<std::uint32_t> symbolsA = symbols(a), symbolsB = symbols(b);
    std::vector<ComparedPair> pairs;
    pairs.reserve(std::max(symbolsA.size(), symbolsB.size()));
    // The first exchange of each session that is not yet in `pairs`.
    std::size_t i = 0, j = 0;
    const auto alone = [&](std::size_t toA, std::size_t toB) {
        for (; i < toA; ++i) {
            pairs.push_back({i, std::nullopt, {}});
        }
        for (; j < toB; ++j) {
            pairs.push_back({std::nullopt, j, {}});
        }
    };
    // Needs the common pairs rising on both sides, as Differ::Run emits them: head, then the parts
    // between, then tail. Each gap is filled before its pair, A's exchanges first. For x, y
    // against z, y the list is x only in A, z only in B, then y with y.
    for (const CommonPair& common : LongestCommonSubsequence(symbolsA, symbolsB)) {
        alone(common.a, common.b);
        pairs.push_back({common.a, common.b,
                         Differences(a.exchanges[common.a], b.exchanges[common.b], options)});
        i = common.a + 1;
        j = common.b + 1;
    }
    // Whatever follows the last common pair; with nothing in common, that is both sessions whole.
    alone(symbolsA.size(), symbolsB.size());
    return pairs;
}

bool AnyDifference(const std::vector<ComparedPair>& pairs) {
    return std::any_of(pairs.begin(), pairs.end(), [](const ComparedPair& pair) {
        return !pair.a || !pair.b || !pair.differences.empty();
    });
}

std::string CompareSummary(const Session& a, const Session& b,
                           const std::vector<ComparedPair>& pairs) {
    const Counts counts = Count(pairs);
    std::string text = std::to_string(a.exchanges.size()) + " exchange" +
                       (a.exchanges.size() == 1 ? "" : "s") + " in A, " +
                       std::to_string(b.exchanges.size()) +
                       " in B: " + std::to_string(counts.same) + " the same";
    if (counts.changed > 0) {
        text += ", " + std::to_string(counts.changed) + " changed";
    }
    if (counts.onlyA > 0) {
        text += ", " + std::to_string(counts.onlyA) + " only in A";
    }
    if (counts.onlyB > 0) {
        text += ", " + std::to_string(counts.onlyB) + " only in B";
    }
    return text;
}

std::string CompareText(const Session& a, const Session& b,
                        const std::vector<ComparedPair>& pairs) {
    std::string text;
    for (const ComparedPair& pair : pairs) {
        if (pair.a && pair.b) {
            // Pairs that are the same are left out of the text and show only in the summary's
            // count; CompareJson writes them too.
            if (pair.differences.empty()) {
                continue;
            }
            text += Shown(a.exchanges[*pair.a].seen.command) + ":";
            for (std::size_t k = 0; k < pair.differences.size(); ++k) {
                text += (k == 0 ? " " : "; ") + pair.differences[k];
            }
            text += "\n";
            continue;
        }
        const bool inA = pair.a.has_value();
        const SessionExchange& s = inA ? a.exchanges[*pair.a] : b.exchanges[*pair.b];
        text += std::string("only in ") + (inA ? "A" : "B") + ": " + Shown(s.seen.command) + " (" +
                ResultText(s) + ")\n";
    }
    return VisibleText(text + CompareSummary(a, b, pairs) + "\n", LineEnds::Kept);
}

std::string CompareJson(const Session& a, const Session& b,
                        const std::vector<ComparedPair>& pairs) {
    std::string text;
    for (const ComparedPair& pair : pairs) {
        std::string differences;
        for (const std::string& difference : pair.differences) {
            differences += (differences.empty() ? "" : ",") + JsonString(difference);
        }
        const bool same = pair.a && pair.b && pair.differences.empty();
        text += "{\"a\":" + Side(a, pair.a) + ",\"b\":" + Side(b, pair.b) +
                ",\"same\":" + (same ? "true" : "false") + ",\"differences\":[" + differences +
                "]}\n";
    }
    // The summary comes last, as an object of its own on its own line, so the output can be read
    // line by line.
    const Counts counts = Count(pairs);
    return text + "{\"summary\":{\"a\":" + JsonString(a.name) + ",\"b\":" + JsonString(b.name) +
           ",\"exchanges_a\":" + std::to_string(a.exchanges.size()) +
           ",\"exchanges_b\":" + std::to_string(b.exchanges.size()) +
           ",\"same\":" + std::to_string(counts.same) +
           ",\"changed\":" + std::to_string(counts.changed) +
           ",\"only_a\":" + std::to_string(counts.onlyA) +
           ",\"only_b\":" + std::to_string(counts.onlyB) + "}}\n";
}

}  // namespace morvane
