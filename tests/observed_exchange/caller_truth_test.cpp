// SPDX-License-Identifier: MIT
// Exchanges a watch saw, told from the library's trace of the calls where it holds them.
#include "morvane/caller_truth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using morvane::CallerTruth;
using morvane::LibraryEnding;
using morvane::ObservedExchange;
using morvane::TracedCall;
using morvane::TracedLook;

constexpr long long kSystemAtWatchZero = 1'800'000'000'000;

// An exchange the watch saw written at `ms`, whose readings gave 7 or -4.
ObservedExchange Seen(const std::string& command, long long ms) {
    ObservedExchange e;
    e.command = command;
    e.commandMs = ms;
    e.commandSystemMs = kSystemAtWatchZero + ms;
    e.library.ending = LibraryEnding::Read;
    e.library.result = e.callerResult = 7;
    e.library.possibleResults = {7, -4};
    e.library.uncertainty = "the status came 1 ms after the library's tenth look was due";
    return e;
}

// The library's line of a call that wrote `command` at `ms` and got `result`.
TracedCall Call(const std::string& command, long long ms, int result) {
    TracedCall call;
    call.command = command;
    call.writtenMs = kSystemAtWatchZero + ms;
    for (int look = 1; look <= 10; ++look) {
        TracedLook seen;
        seen.ms = seen.toMs = kSystemAtWatchZero + ms + look * 201;
        seen.status = false;
        seen.busy = false;
        call.looks.push_back(seen);
    }
    call.result = result;
    call.returnedMs = kSystemAtWatchZero + ms + 2010;
    return call;
}

TEST(CallerTruth, TellsAnExchangeFromItsCallsLineCertainAndOnTheWatchsClock) {
    CallerTruth truth;
    truth.AddEnded(Seen("Open,001", 100), 2500);
    EXPECT_TRUE(truth.Ready(2600).empty()) << "its line may still come";
    truth.AddCalls({Call("Open,001", 130, -4)});
    const auto told = truth.Ready(2700);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].callerResult, -4);
    EXPECT_TRUE(told[0].Certain());
    EXPECT_TRUE(told[0].library.traced);
    EXPECT_EQ(told[0].library.ending, LibraryEnding::NoStatus);
    EXPECT_EQ(told[0].library.looks.front().atMs, 130 + 201) << "the call's own looks";
    EXPECT_EQ(truth.toldFromTrace(), 1);
}

TEST(CallerTruth, NeverTakesAnotherCallsLine) {
    CallerTruth truth;
    // Another text, and the same text written long before: neither is this exchange's.
    truth.AddCalls({Call("Close,002", 100, 0), Call("Open,001", 100 - 60, -4)});
    truth.AddEnded(Seen("Open,001", 100), 2500);
    EXPECT_TRUE(truth.Ready(2500 + morvane::kTraceLineWaitMs - 1).empty());
    const auto told = truth.Ready(2500 + morvane::kTraceLineWaitMs);
    ASSERT_EQ(told.size(), 1u) << "told without a line once none can come";
    EXPECT_FALSE(told[0].Certain()) << "as the watch saw it: 7 or -4";
    EXPECT_EQ(truth.toldWithout(), 1);
}

// A host added to the command before the watch first read it: the call that wrote its beginning
// tells it, with the text the call wrote; a call whose text is longer, or another, never does.
TEST(CallerTruth, TellsACommandAHostAddedToFromTheCallThatWroteIt) {
    CallerTruth truth;
    truth.AddCalls(
        {Call("Open,001,ack,more", 100, 0), Call("Open,00", 100, 0), Call("Open,001", 110, 6)});
    truth.AddEnded(Seen("Open,001,ack", 100), 2500);
    const auto told = truth.Ready(2600);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].callerResult, 6);
    EXPECT_EQ(told[0].command, "Open,001");
    EXPECT_EQ(told[0].commandChangedTo, "Open,001,ack");
    EXPECT_TRUE(told[0].library.traced);
}

TEST(CallerTruth, KeepsTheOrderTheWatchEndedThem) {
    CallerTruth truth;
    truth.AddEnded(Seen("Open,001", 100), 2500);
    truth.AddEnded(Seen("Close,002", 2450), 2600);
    truth.AddCalls({Call("Close,002", 2450, 0)});
    EXPECT_TRUE(truth.Ready(2700).empty()) << "the first is still waiting for its line";
    const auto all = truth.Ready(2700, true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].command, "Open,001");
    EXPECT_EQ(all[1].callerResult, 0);
}

}  // namespace
