// SPDX-License-Identifier: MIT
#include "morvane/session_compare.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/json_text.h"
#include "morvane/scenario.h"

namespace morvane {

namespace {

using nlohmann::json;

// Differences within one look are the same: two recordings of one session differ by a
// millisecond here and there.
constexpr long long kToleranceMs = kPollInterval.count();
// The most cells the alignment's table takes; a larger middle is paired in order.
constexpr std::size_t kMaxAlignmentCells = std::size_t{16} << 20;

// Long enough after its last event for the library's run over an exchange to end.
long long Settled(long long lastMs) {
    return lastMs + 2 * kLibraryWaitMs + 2 * kPollInterval.count();
}

// What a caller got, from the library's run over the exchange.
SessionExchange Summed(ObservedExchange seen, int line) {
    ConcludeMade(seen);
    SessionExchange s;
    s.line = line;
    if (seen.Finished()) {
        s.result = seen.callerResult;
    }
    if (seen.statusMs) {
        s.answeredMs = *seen.statusMs - seen.commandMs;
        if (seen.BusyAtStatus() && seen.busyGoneMs) {
            s.lingerMs = *seen.busyGoneMs - *seen.statusMs;
        }
    }
    s.hostRemovedStatus = HostRemovedStatus(seen);
    s.why = WhatHappened(seen);
    s.seen = std::move(seen);
    return s;
}

// A recorded rule as a fresh stand-in replays it: the busy file from the command on, the
// status after delay-ms, the busy file after it for linger-looks and linger-ms.
SessionExchange Replayed(const hostsim::Rule& rule, int line) {
    ObservedExchange e;
    e.command = *rule.exact;
    const long long delay = rule.delay.count();
    const long long linger = rule.lingerLooks * kPollInterval.count() + rule.linger.count();
    if (rule.neverAnswer) {
        if (delay > 0) {  // held that long, dropped with no answer
            e.busyMs = 0;
            e.busyGoneMs = delay;
        }
        e.seenUntilMs = Settled(delay);
    } else if (rule.busyForever) {
        e.busyMs = 0;
        e.seenUntilMs = Settled(0);
    } else {
        e.busyMs = 0;
        e.statusMs = delay;
        e.busyGoneMs = delay + linger;
        e.statusText = rule.rawStatus ? *rule.rawStatus + "\n"
                       : rule.result  ? std::to_string(*rule.result) + "\n"
                                      : std::string("0\n");
        e.statusLine = StatusLineRead(e.statusText);
        long long last = delay + linger;
        if (rule.removeStatusAfter) {
            e.statusGoneMs = delay + rule.removeStatusAfter->count();
            last = std::max(last, *e.statusGoneMs);
        }
        e.seenUntilMs = Settled(last);
    }
    return Summed(std::move(e), line);
}

std::optional<long long> Ms(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<long long>();
}

SessionRead ReadWatchLog(const std::string& name, const std::string& text) {
    SessionRead read;
    read.session.name = name;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const json object = json::parse(line, nullptr, false);
        const auto command = object.is_object() ? object.find("command") : object.end();
        if (object.is_discarded() || !object.is_object() || command == object.end() ||
            !command->is_string()) {
            read.errorLine = number;
            read.error =
                "not an exchange as watch --json writes it (a JSON object with its "
                "\"command\")";
            read.session.exchanges.clear();
            return read;
        }
        ObservedExchange e;
        e.command = command->get<std::string>();
        e.busyMs = Ms(object, "busy_ms");
        e.busyGoneMs = Ms(object, "busy_gone_ms");
        e.statusMs = Ms(object, "status_ms");
        e.statusGoneMs = Ms(object, "status_gone_ms");
        if (const auto status = object.find("status");
            status != object.end() && status->is_string()) {
            e.statusLine = status->get<std::string>();
        }
        if (const auto incomplete = object.find("incomplete");
            incomplete != object.end() && incomplete->is_boolean()) {
            e.incomplete = incomplete->get<bool>();
        }
        long long last = 0;
        for (const auto& ms : {e.busyMs, e.busyGoneMs, e.statusMs, e.statusGoneMs}) {
            last = std::max(last, ms.value_or(0));
        }
        e.seenUntilMs = Settled(last);
        SessionExchange s = Summed(std::move(e), number);
        // What the watch said of it, where it said so: its own run saw more than these fields.
        if (const auto result = object.find("result"); result != object.end()) {
            s.result =
                result->is_number_integer() ? std::optional<int>(result->get<int>()) : std::nullopt;
        }
        if (const auto why = object.find("why"); why != object.end()) {
            s.why = why->is_string() ? why->get<std::string>() : std::string();
        }
        if (const auto removed = object.find("host_removed_status");
            removed != object.end() && removed->is_boolean()) {
            s.hostRemovedStatus = removed->get<bool>();
        }
        read.session.exchanges.push_back(std::move(s));
    }
    return read;
}

SessionRead ReadRecording(const std::string& name, const std::string& text) {
    SessionRead read;
    read.session.name = name;
    const hostsim::ScenarioParse parsed = hostsim::ParseScenario(text);
    if (!parsed.error.empty()) {
        read.errorLine = parsed.errorLine;
        read.error = parsed.error;
        return read;
    }
    // Each rule for one exact command text is an exchange, in order, named by its line; a
    // fallback rule is none.
    for (const hostsim::Rule& rule : parsed.rules) {
        if (rule.exact) {
            read.session.exchanges.push_back(Replayed(rule, rule.line));
        }
    }
    return read;
}

std::string ResultText(const std::optional<int>& result) {
    return result ? std::to_string(*result) : std::string("under way");
}

std::string At(const std::optional<long long>& ms) {
    return ms ? "+" + std::to_string(*ms) + " ms" : std::string("never");
}

bool Apart(const std::optional<long long>& a, const std::optional<long long>& b) {
    if (!a || !b) {
        return a.has_value() != b.has_value();
    }
    return std::max(*a, *b) - std::min(*a, *b) > kToleranceMs;
}

// The longest common subsequence of the commands of a[from, to) and b[from, to), as pairs.
void Align(const Session& a, const Session& b, std::size_t a0, std::size_t a1, std::size_t b0,
           std::size_t b1, std::vector<ComparedPair>& out) {
    const std::size_t n = a1 - a0, m = b1 - b0;
    const auto same = [&](std::size_t i, std::size_t j) {
        return a.exchanges[a0 + i].seen.command == b.exchanges[b0 + j].seen.command;
    };
    if ((n + 1) * (m + 1) > kMaxAlignmentCells) {
        // Too large a middle for the table: paired in order where the commands agree.
        for (std::size_t k = 0; k < std::max(n, m); ++k) {
            if (k < n && k < m && same(k, k)) {
                out.push_back({a0 + k, b0 + k, {}});
                continue;
            }
            if (k < n) {
                out.push_back({a0 + k, std::nullopt, {}});
            }
            if (k < m) {
                out.push_back({std::nullopt, b0 + k, {}});
            }
        }
        return;
    }
    // lengths[i][j]: the longest common subsequence of a[i..] and b[j..].
    std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
        return lengths[i * (m + 1) + j];
    };
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            at(i, j) = same(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && same(i, j)) {
            out.push_back({a0 + i++, b0 + j++, {}});
        } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
            out.push_back({a0 + i++, std::nullopt, {}});
        } else {
            out.push_back({std::nullopt, b0 + j++, {}});
        }
    }
}

std::string Side(const Session& session, const std::optional<std::size_t>& index) {
    if (!index) {
        return "null";
    }
    const SessionExchange& s = session.exchanges[*index];
    const auto ms = [](const std::optional<long long>& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    return "{\"exchange\":" + std::to_string(*index + 1) + ",\"line\":" + std::to_string(s.line) +
           ",\"command\":" + JsonString(s.seen.command) +
           ",\"result\":" + (s.result ? std::to_string(*s.result) : std::string("null")) +
           ",\"answered_ms\":" + ms(s.answeredMs) + ",\"linger_ms\":" + ms(s.lingerMs) +
           ",\"host_removed_status\":" + (s.hostRemovedStatus ? "true" : "false") +
           ",\"why\":" + (s.why.empty() ? std::string("null") : JsonString(s.why)) + "}";
}

struct Counts {
    std::size_t same = 0, changed = 0, onlyA = 0, onlyB = 0;
};

Counts Count(const std::vector<ComparedPair>& pairs) {
    Counts counts;
    for (const ComparedPair& pair : pairs) {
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

SessionRead ReadSession(const std::string& name, const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
        return ReadWatchLog(name, text);
    }
    return ReadRecording(name, text);
}

std::vector<std::string> Differences(const SessionExchange& a, const SessionExchange& b,
                                     const CompareOptions& options) {
    std::vector<std::string> differences;
    if (a.result != b.result) {
        differences.push_back(ResultText(a.result) + " -> " + ResultText(b.result));
    }
    if (!options.ignoreTiming) {
        if (Apart(a.answeredMs, b.answeredMs)) {
            differences.push_back("answered at " + At(a.answeredMs) + " -> " + At(b.answeredMs));
        }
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
    if (a.why.empty() != b.why.empty()) {
        differences.push_back((a.why.empty() ? "B: " : "A: ") + (a.why.empty() ? b.why : a.why));
    }
    return differences;
}

std::vector<ComparedPair> Compare(const Session& a, const Session& b,
                                  const CompareOptions& options) {
    // The same start and end need no table.
    std::size_t head = 0;
    const std::size_t n = a.exchanges.size(), m = b.exchanges.size();
    while (head < n && head < m &&
           a.exchanges[head].seen.command == b.exchanges[head].seen.command) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head &&
           a.exchanges[n - 1 - tail].seen.command == b.exchanges[m - 1 - tail].seen.command) {
        ++tail;
    }
    std::vector<ComparedPair> pairs;
    for (std::size_t k = 0; k < head; ++k) {
        pairs.push_back({k, k, {}});
    }
    Align(a, b, head, n - tail, head, m - tail, pairs);
    for (std::size_t k = tail; k-- > 0;) {
        pairs.push_back({n - 1 - k, m - 1 - k, {}});
    }
    for (ComparedPair& pair : pairs) {
        if (pair.a && pair.b) {
            pair.differences = Differences(a.exchanges[*pair.a], b.exchanges[*pair.b], options);
        }
    }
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
                ResultText(s.result) + ")\n";
    }
    return text + CompareSummary(a, b, pairs) + "\n";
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
