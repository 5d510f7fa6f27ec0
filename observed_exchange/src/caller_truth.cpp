// SPDX-License-Identifier: MIT
#include "morvane/caller_truth.h"

#include <algorithm>
#include <cstdlib>

#include "morvane/library_trace.h"

namespace morvane {

namespace {

// The trace lines kept while no exchange of the watch takes them: those of calls on another
// directory, or long past, are not kept for ever.
constexpr std::size_t kKeptCalls = 4096;

}  // namespace

bool AccountsFor(const TracedCall& call, const ObservedExchange& exchange) {
    // The text as the call wrote it, or as a host added to it before the watch first read it.
    return call.command && call.writtenMs && exchange.commandSystemMs &&
           exchange.command.compare(0, call.command->size(), *call.command) == 0 &&
           std::llabs(*call.writtenMs - *exchange.commandSystemMs) <= kTraceWriteApartMs;
}

std::size_t CallFor(const std::vector<TracedCall>& calls, const ObservedExchange& exchange,
                    const std::vector<bool>& taken) {
    std::size_t best = calls.size();
    for (std::size_t k = 0; k < calls.size(); ++k) {
        if ((k < taken.size() && taken[k]) || !AccountsFor(calls[k], exchange)) {
            continue;
        }
        if (best == calls.size() || calls[k].command->size() > calls[best].command->size()) {
            best = k;
        }
    }
    return best;
}

void TellFrom(ObservedExchange& exchange, const TracedCall& call) {
    // The trace's clock onto the watch's, by the write both saw.
    const long long behind = *exchange.commandSystemMs - exchange.commandMs;
    exchange.library = RunOfTracedCall(call, behind);
    exchange.callerResult = call.result;
    if (exchange.command != *call.command) {
        exchange.commandChangedTo = exchange.commandChangedTo.value_or(exchange.command);
        exchange.command = *call.command;
    }
}

void CallerTruth::AddCalls(std::vector<TracedCall> calls) {
    for (TracedCall& call : calls) {
        calls_.push_back(std::move(call));
    }
    Match();
    if (calls_.size() > kKeptCalls) {
        calls_.erase(calls_.begin(),
                     calls_.begin() + static_cast<std::ptrdiff_t>(calls_.size() - kKeptCalls));
    }
}

void CallerTruth::AddEnded(ObservedExchange exchange, long long nowMs) {
    waiting_.push_back({std::move(exchange), nowMs});
    Match();
}

void CallerTruth::Match() {
    for (Waiting& w : waiting_) {
        if (w.told) {
            continue;
        }
        const auto call = calls_.begin() + static_cast<std::ptrdiff_t>(CallFor(calls_, w.exchange));
        if (call != calls_.end()) {
            TellFrom(w.exchange, *call);
            w.told = true;
            calls_.erase(call);
        }
    }
}

std::vector<ObservedExchange> CallerTruth::Ready(long long nowMs, bool finishing) {
    std::vector<ObservedExchange> ready;
    while (!waiting_.empty()) {
        Waiting& w = waiting_.front();
        // An exchange the watch never saw written on the system clock has no line to wait for.
        const bool noLineToCome = !w.exchange.commandSystemMs || w.exchange.command.empty() ||
                                  nowMs - w.endedMs >= kTraceLineWaitMs;
        if (!w.told && !noLineToCome && !finishing) {
            break;
        }
        (w.told ? toldFromTrace_ : toldWithout_) += 1;
        ready.push_back(std::move(w.exchange));
        waiting_.pop_front();
    }
    return ready;
}

}  // namespace morvane
