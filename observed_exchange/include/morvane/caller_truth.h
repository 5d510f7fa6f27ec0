// SPDX-License-Identifier: MIT
// The caller's own truth about exchanges a watch saw: where the library's trace of the calls
// holds one (the same command text, written at the same time), the exchange is told from it,
// with the caller's result and the library's looks, certain. Pure logic: the trace's lines and
// the watch's exchanges come from the caller.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "morvane/exchange_observer.h"
#include "morvane/trace_line.h"

namespace morvane {

// How far apart the watch's and the library's clocks may put the command's write, and how long
// after the watch ended an exchange its trace line may still come (the library writes it as the
// call returns, just after its removals).
inline constexpr long long kTraceWriteApartMs = 50;
inline constexpr long long kTraceLineWaitMs = 1000;

// Whether `call` may be the call that made `exchange`: its text (or the beginning of what the
// watch read, where a host added to it), written at the same time.
bool AccountsFor(const TracedCall& call, const ObservedExchange& exchange);

// The call of `calls` that made `exchange`, skipping those `taken` (none where it is empty): of
// those that may be, the one that wrote the most of its text. `calls.size()` for none.
std::size_t CallFor(const std::vector<TracedCall>& calls, const ObservedExchange& exchange,
                    const std::vector<bool>& taken = {});

// `exchange` as the call tells it: the library's run and the caller's result, certain.
void TellFrom(ObservedExchange& exchange, const TracedCall& call);

// Exchanges as a watch ends them, each handed on in order once its call's trace line has come,
// or once none can come any more.
class CallerTruth {
public:
    // The trace's lines read since the last.
    void AddCalls(std::vector<TracedCall> calls);
    // An exchange the watch ended at `nowMs` on its clock.
    void AddEnded(ObservedExchange exchange, long long nowMs);
    // The exchanges to tell now, in the order they ended; with `finishing`, every one.
    std::vector<ObservedExchange> Ready(long long nowMs, bool finishing = false);
    // The exchanges told from a trace line, and those told without one.
    int toldFromTrace() const { return toldFromTrace_; }
    int toldWithout() const { return toldWithout_; }

private:
    struct Waiting {
        ObservedExchange exchange;
        long long endedMs;
        bool told = false;
    };
    void Match();

    std::deque<Waiting> waiting_;
    std::vector<TracedCall> calls_;  // not matched yet, the latest few thousand
    int toldFromTrace_ = 0;
    int toldWithout_ = 0;
};

}  // namespace morvane
