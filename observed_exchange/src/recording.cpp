// SPDX-License-Identifier: MIT
#include "morvane/recording.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "morvane/command_table.h"
#include "morvane/exchange_story.h"
#include "morvane/leading_decimal.h"

namespace morvane {

namespace {

using hostsim::Rule;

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

std::chrono::milliseconds Clamped(long long ms) {
    return std::chrono::milliseconds(std::clamp<long long>(ms, 0, hostsim::kMaxDelayMs));
}

// Every time the busy file stood, as the rule's busy periods, where the plain rule would not
// hold it as the host did: it came more than once, or first after the library's first look
// (before that, no look of the library tells it from one taken at once). Periods begun after
// the library's end told its caller nothing, and are left out. `note` says how the periods past
// kMaxBusyPeriods were held.
std::vector<hostsim::BusyPeriod> BusyPeriodsOf(const ObservedExchange& e, long long endMs,
                                               std::string& note) {
    using std::chrono::milliseconds;
    const long long statusAt = e.statusMs ? *e.statusMs - e.commandMs : 0;
    // A busy file that stood to the watch's end stands long enough for the library to give up.
    const long long openUntil = std::max(endMs - e.commandMs, statusAt + kOutlivedLingerMs);
    std::vector<hostsim::BusyPeriod> periods;
    for (const ObservedExchange::BusyPeriod& seen : e.busyPeriods) {
        if (seen.fromMs > e.library.endMs) {
            break;
        }
        const long long from =
            std::clamp<long long>(seen.fromMs - e.commandMs, 0, hostsim::kMaxDelayMs - 1);
        const long long until = std::clamp<long long>(
            seen.untilMs ? *seen.untilMs - e.commandMs : openUntil, from + 1, hostsim::kMaxDelayMs);
        if (!periods.empty() && from <= periods.back().until.count()) {
            // Gone and back within a millisecond: one period.
            periods.back().until = std::max(periods.back().until, milliseconds(until));
        } else {
            periods.push_back({milliseconds(from), milliseconds(until)});
        }
    }
    if (periods.size() > hostsim::kMaxBusyPeriods) {
        const auto& last = periods[hostsim::kMaxBusyPeriods - 1];
        note = "# the busy file came and went " + std::to_string(periods.size()) +
               " times: the replay holds it from +" + std::to_string(last.from.count()) +
               " ms to +" + std::to_string(periods.back().until.count()) + " ms, the last " +
               std::to_string(periods.size() - hostsim::kMaxBusyPeriods + 1) + " in one\n";
        periods[hostsim::kMaxBusyPeriods - 1].until = periods.back().until;
        periods.resize(hostsim::kMaxBusyPeriods);
    }
    const bool plain =
        periods.empty() || (periods.size() == 1 && periods[0].from.count() < kPollInterval.count());
    if (plain) {
        periods.clear();
    }
    return periods;
}

// The rule that makes a fresh stand-in give a caller what this one got, at about the same look.
std::string RuleOf(const ObservedExchange& e, long long endMs) {
    Rule rule;
    rule.match = MatchOf(e.command);
    rule.exact = e.command;
    rule.timesLeft = 1;
    const LibraryRun& run = e.library;
    const bool busyToTheEnd = e.busyMs && !e.busyGoneMs;
    if (run.ending == LibraryEnding::Unfinished) {
        (busyToTheEnd ? rule.busyForever : rule.neverAnswer) = true;
        return hostsim::FormatRule(rule);
    }
    std::string note;
    rule.busyPeriods = BusyPeriodsOf(e, endMs, note);
    if (run.ending == LibraryEnding::NoStatus) {
        // A status after the library gave up is no answer the caller got: the replay gives -4
        // at the same look, holding the busy file as long as the host did.
        rule.neverAnswer = true;
        if (!rule.busyPeriods.empty()) {
            return note + hostsim::FormatRule(rule);
        }
        if (e.busyMs && e.busyGoneMs && *e.busyGoneMs <= run.endMs) {
            rule.delay = Clamped(*e.busyGoneMs - e.commandMs);
        }
        return hostsim::FormatRule(rule);
    }
    const long long statusAt = e.statusMs ? *e.statusMs - e.commandMs : 0;
    rule.delay = Clamped(statusAt);
    if (e.BusyAtStatus() && rule.busyPeriods.empty()) {
        rule.linger = Clamped(e.busyGoneMs ? *e.busyGoneMs - *e.statusMs
                                           : std::max(endMs - *e.statusMs, kOutlivedLingerMs));
    }
    if (run.ending == LibraryEnding::Read && !run.lineRead && e.statusMs) {
        // The host removed its status before the library read it.
        rule.removeStatusAfter =
            Clamped(e.statusGoneMs ? *e.statusGoneMs - *e.statusMs : kPollInterval.count());
    }
    const std::string line = StatusLineRead(run.lineRead ? *run.lineRead : e.statusLine);
    if (const auto plain = StrictDecimal(line)) {
        rule.result = *plain;
    } else {
        rule.rawStatus = line;
    }
    return note + hostsim::FormatRule(rule);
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

std::string UnfinishedComment(const ObservedExchange& e, long long endMs) {
    return "# still under way when the recording stopped, " + std::to_string(endMs - e.commandMs) +
           " ms after its command (no rule): " + RuleOf(e, endMs);
}

std::string FallbackRule(const std::string& actions) {
    return "* " + actions;
}

std::string FallbackError(const std::string& actions) {
    const auto parsed = hostsim::ParseRule(FallbackRule(actions));
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    if (!parsed.rule) {
        return "it has no action";
    }
    return {};
}

EarlierRecording::EarlierRecording(hostsim::ScenarioParse parsed) : parsed_(std::move(parsed)) {
    for (std::size_t i = 0; i < parsed_.rules.size(); ++i) {
        if (parsed_.rules[i].exact) {
            byCommand_[*parsed_.rules[i].exact].push_back(i);
        }
    }
    // The fallback is the last rule, for any command, without limit, as record writes it.
    if (!parsed_.rules.empty()) {
        const Rule& last = parsed_.rules.back();
        const std::string prefix = FallbackRule("");
        if (last.match == "*" && !last.exact && !last.path && !last.timesLeft &&
            last.text.compare(0, prefix.size(), prefix) == 0) {
            fallback_ = last.text.substr(prefix.size());
        }
    }
}

std::optional<std::string> EarlierRecording::Take(const std::string& command) {
    const auto found = byCommand_.find(command);
    if (found == byCommand_.end() || found->second.empty()) {
        return std::nullopt;
    }
    const std::size_t i = found->second.front();
    found->second.pop_front();
    return parsed_.notes[i] + parsed_.rules[i].text;
}

std::string RecordedExchange(const ObservedExchange& exchange, long long endMs) {
    // An exchange seen in part already says so in the rule's own comment.
    const std::string why = exchange.incomplete ? "" : WhatHappened(exchange);
    std::string changed;
    if (const auto& to = exchange.commandChangedTo) {
        // What the host did to the file changed nothing the caller got: the rule takes the
        // library's text, and the comment keeps the rest.
        changed = "# the host changed the command file after the library wrote it (" +
                  (*to == exchange.command ? std::string("its text stayed")
                                           : "to \"" + hostsim::Printable(*to) + "\"") +
                  "): the rule takes the text the library wrote\n";
    }
    return (why.empty() ? "" : "# " + hostsim::Printable(why) + "\n") + changed +
           RecordedRule(exchange, endMs);
}

}  // namespace morvane
