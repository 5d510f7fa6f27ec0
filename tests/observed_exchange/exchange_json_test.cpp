// SPDX-License-Identifier: MIT
// watch --json's line: every exchange the watch can tell reads back as the same exchange
// (stray bytes, NULs, controls, direction marks, a megabyte of status), every line it has ever
// written still reads, and a line that is none says what is wrong with it.
#include "morvane/exchange_json.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/session_compare.h"
#include "morvane/visible_text.h"
#include "param_name.h"

namespace {

using morvane::ObservedExchange;
using Ms = std::optional<long long>;

// Both ends are included, so Bytes(0x80, 0xFF) gives 128 bytes, and a `from` above `to` gives an
// empty text. The counter is an unsigned int because a one-byte counter would wrap after 0xFF and
// the loop would never end.
std::string Bytes(unsigned from, unsigned to) {
    std::string text;
    for (unsigned c = from; c <= to; ++c) {
        text += static_cast<char>(c);
    }
    return text;
}

// The times are given in ms after the command, as the line has them, and are moved onto a clock
// where the command stands at 5000. A writer that forgot to subtract the command's time would
// therefore fail the round trip, which a command at 0 would hide.
ObservedExchange Exchange(std::string command, std::string status, Ms busy, Ms busyGone,
                          Ms statusAt, Ms statusGone, long long seenUntil) {
    ObservedExchange e;
    e.commandMs = 5000;  // on the watch's clock: the line counts from the command
    // Tests whether there is a time, not whether it is zero: 0 becomes 5000, while a moment never
    // seen stays empty.
    const auto at = [](Ms ms) { return ms ? Ms(*ms + 5000) : Ms(); };
    e.command = std::move(command);
    e.statusLine = std::move(status);
    e.busyMs = at(busy);
    e.busyGoneMs = at(busyGone);
    e.statusMs = at(statusAt);
    e.statusGoneMs = at(statusGone);
    e.seenUntilMs = seenUntil + 5000;
    return e;
}

struct LineCase {
    const char* name;
    // GoogleTest finds this by the argument's type and prints the case's name instead of dumping
    // the bytes of the struct.
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
    ObservedExchange exchange;
};

class WatchLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WatchLine, ReadsBackAsTheSameExchange) {
    ObservedExchange e = GetParam().exchange;
    // The helpers leave callerResult alone; this works it out from the status and the times, and
    // must run before the line is written and before the result is compared below.
    morvane::ConcludeMade(e);
    // The command's first three characters make the clock something like "12:00:00.000Ope", which
    // is no time of day: the clock has to come back as the text it was given.
    const std::string clock = "12:00:00.000" + e.command.substr(0, 3);
    const std::string line = morvane::ExchangeJson(e, clock);
    // A log holds one exchange per line, so a newline inside a command, as Bytes(1, 31) puts
    // there, must come out escaped.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(morvane::VisibleText(line), line) << "inert on a terminal";

    const morvane::WatchedLineRead read = morvane::ReadExchangeJson(line);
    ASSERT_TRUE(read.line) << read.error;
    const morvane::WatchedLine& w = *read.line;
    const ObservedExchange& back = w.exchange;
    EXPECT_EQ(w.clock, clock);
    EXPECT_EQ(back.command, e.command);
    // Takes the 5000 off again, so a busyMs of 5001 is expected back as 1; the exchange read back
    // counts from its command.
    const auto after = [&](Ms ms) { return ms ? Ms(*ms - e.commandMs) : Ms(); };
    EXPECT_EQ(back.busyMs, after(e.busyMs));
    EXPECT_EQ(back.busyGoneMs, after(e.busyGoneMs));
    EXPECT_EQ(back.statusMs, after(e.statusMs));
    EXPECT_EQ(back.statusGoneMs, after(e.statusGoneMs));
    // Without a status time no status text is expected back, whatever the exchange held.
    EXPECT_EQ(back.statusLine, e.statusMs ? e.statusLine : std::string());
    EXPECT_EQ(back.replySize, e.replySize);
    EXPECT_EQ(back.incomplete, e.incomplete);
    EXPECT_TRUE(w.resultTold);
    // An exchange that has not finished has no result, yet resultTold above still holds: the line
    // says that there is none, which differs from a line that says nothing about it.
    EXPECT_EQ(w.result, e.Finished() ? std::optional<int>(e.callerResult) : std::nullopt);
    EXPECT_EQ(w.why, morvane::WhatHappened(e));
    EXPECT_EQ(w.hostRemovedStatus, morvane::HostRemovedStatus(e));
    EXPECT_EQ(w.testProgramLine, morvane::TestProgramLine(e));

    // compare takes it as the watch told it.
    const morvane::SessionRead session = morvane::ReadSession("log", line + "\n" + line + "\n");
    ASSERT_EQ(session.error, "");
    // The same line stands in the log twice and the second one is checked, which shows that lines
    // count from 1 and that equal exchanges are not merged. The size is asserted first because
    // index 1 is read next.
    ASSERT_EQ(session.session.exchanges.size(), 2u);
    const morvane::SessionExchange& s = session.session.exchanges[1];
    EXPECT_EQ(s.line, 2);
    EXPECT_EQ(s.seen.command, e.command);
    EXPECT_EQ(s.result, w.result);
    EXPECT_EQ(s.why, morvane::WhatHappened(e));
    EXPECT_EQ(s.hostRemovedStatus, morvane::HostRemovedStatus(e));
}

// The common answered exchange: busy at 1 ms, status at 2, busy gone at 3, the status never seen
// to go, and the watch looking until 600.
ObservedExchange Plain(std::string command, std::string status) {
    return Exchange(std::move(command), std::move(status), 1, 3, 2, {}, 600);
}

ObservedExchange WithReply() {
    ObservedExchange e = Plain("GetSWVersion,003", "66051");
    e.replySize = 40;
    e.incomplete = true;
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, WatchLine,
    ::testing::Values(
        LineCase{"Plain", Plain("Open,001", "0")},
        LineCase{"EveryStrayByte",
                 Plain("FileLoad,004,C:\\" + Bytes(0x80, 0xFF) + ".lst", "4\xE9\xFF")},
        LineCase{"NulsAndControls",
                 Plain(std::string("FileLoad,004,a\0b\x01\x1B[2J\x7F\t\r", 22) + Bytes(1, 31),
                       std::string("0\0\x1B", 3))},
        LineCase{"DirectionMarksAndAstralCharacters",
                 Plain("FileLoad,004,C:\\\xE2\x80\xAEtsl.daol\xE2\x81\xA6\xF3\xA0\x81\x81\xF0\x9F"
                       "\x98\x80",
                       "0\xE2\x80\x8F")},
        LineCase{"TextThatLooksLikeItsEscapes",
                 Plain("FileLoad,004,\\u0000\\udce9\\\\udce9\"\\", "\\udc80")},
        LineCase{"AMegabyteOfStatus", Plain("FileLoad,004," + std::string(300000, 'p'),
                                            "7" + std::string(1 << 20, 's') + "\xE9")},
        LineCase{"UnderWay", Exchange("FileSave,005,C:\\a.lst", "", 1, {}, {}, {}, 900)},
        LineCase{"TheHostRemovedItsStatus", Exchange("Close,002", "0", 1, 700, 150, 250, 3000)},
        LineCase{"AReplyAndSeenInPart", WithReply()}),
    morvane::test::ByName());

// What the watch wrote before its line was nlohmann's, as hand-written JSON: stray bytes as
// \udcXX (lower or upper case), a NUL as \u0000, a pair of surrogates, UTF-8 as it came.
TEST(WatchLine, ReadsEveryLineTheWatchHasWritten) {
    const morvane::WatchedLineRead read = morvane::ReadExchangeJson(
        "{\"time\":\"12:00:00.000\",\"command\":\"FileLoad,004,C:\\\\caf\\udce9\\uDCFF\\u0000"
        "\\ud83d\\ude00\xE2\x80\xAE.lst\",\"busy_ms\":1,\"busy_gone_ms\":3,\"status_ms\":2,"
        "\"status_gone_ms\":null,\"status\":\"4\",\"reply_bytes\":null,\"result\":4,"
        "\"line\":\"Fileload C:\\\\caf\\udce9 = 4\",\"why\":null}\r");
    ASSERT_TRUE(read.line) << read.error;
    EXPECT_EQ(read.line->exchange.command,
              std::string("FileLoad,004,C:\\caf\xE9\xFF\0\xF0\x9F\x98\x80\xE2\x80\xAE.lst", 33));
    EXPECT_EQ(read.line->testProgramLine, "Fileload C:\\caf\xE9 = 4");
    EXPECT_FALSE(read.line->hostRemovedStatus);  // a log from before it was told
    EXPECT_EQ(read.line->why, "");
}

// An exchange whose looks the watch did not see may have given more than one result: the line
// has them all, the one the looks at their due times give first.
TEST(WatchLine, CarriesEveryResultThatWasPossible) {
    ObservedExchange e = Plain("FileLoad,004,C:\\a.lst", "4");
    morvane::ConcludeMade(e);
    // Set after ConcludeMade, as the first entry has to be the result that it worked out, here 4.
    e.library.possibleResults = {e.callerResult, -6};
    const std::string line = morvane::ExchangeJson(e, "12:00:00.000");
    EXPECT_NE(line.find(",\"possible_results\":[4,-6],"), std::string::npos) << line;
    const morvane::WatchedLineRead read = morvane::ReadExchangeJson(line);
    ASSERT_TRUE(read.line) << read.error;
    EXPECT_EQ(read.line->possibleResults, (std::vector<int>{4, -6}));
    EXPECT_FALSE(read.line->traced);
    EXPECT_EQ(read.line->exchange.commandSystemMs, std::nullopt);
    // One the caller's own trace told, with the command's write on the system clock.
    e.commandSystemMs = 1797711200123;
    e.library.traced = true;
    const morvane::WatchedLineRead traced =
        morvane::ReadExchangeJson(morvane::ExchangeJson(e, "12:00:00.000"));
    ASSERT_TRUE(traced.line) << traced.error;
    EXPECT_TRUE(traced.line->traced);
    EXPECT_EQ(traced.line->exchange.commandSystemMs, 1797711200123);
    // With a single possible result the list would only repeat "result", so the key is left out.
    e.library.possibleResults = {4};
    EXPECT_EQ(morvane::ExchangeJson(e, "").find("possible_results"), std::string::npos);
}

struct RefusedCase {
    const char* name;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
    std::string line;
    std::string error;  // the start of what is wrong
};

class RefusedLine : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLine, SaysWhatIsWrong) {
    const morvane::WatchedLineRead read = morvane::ReadExchangeJson(GetParam().line);
    EXPECT_FALSE(read.line);
    // Only the beginning is compared, so a case can give "not JSON" and leave the parser's details
    // open. An error shorter than the expected text still fails, and the whole error is printed
    // then.
    EXPECT_EQ(read.error.substr(0, GetParam().error.size()), GetParam().error) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedLine,
    ::testing::Values(
        RefusedCase{"ATimeBeyondADay",
                    "{\"command\":\"Open,001\",\"busy_gone_ms\":9000000000000000000}",
                    "\"busy_gone_ms\" is 9000000000000000000: a time is a whole number of ms "
                    "after the command, from 0 to 86400000 (a day), or null"},
        RefusedCase{"ATimeJustBeyondADay", "{\"command\":\"Open,001\",\"status_ms\":86400001}",
                    "\"status_ms\" is 86400001"},
        RefusedCase{"ANegativeTime", "{\"command\":\"Open,001\",\"busy_ms\":-9000000000000000000}",
                    "\"busy_ms\" is -9000000000000000000"},
        RefusedCase{"AFractionOfAMs", "{\"command\":\"Open,001\",\"status_gone_ms\":1.5}",
                    "\"status_gone_ms\" is 1.5"},
        RefusedCase{"ATimeAsText", "{\"command\":\"Open,001\",\"busy_ms\":\"3\"}",
                    "\"busy_ms\" is \"3\""},
        RefusedCase{"AWriteBefore1970", "{\"command\":\"Open,001\",\"written_ms\":-1}",
                    "\"written_ms\" is -1: the command's write in ms since 1970, or null"},
        RefusedCase{"AResultBeyondAnInt", "{\"command\":\"Open,001\",\"result\":2147483648}",
                    "\"result\" is 2147483648"},
        RefusedCase{"AStatusThatIsNoText", "{\"command\":\"Open,001\",\"status\":4}",
                    "\"status\" is 4: a text or null"},
        RefusedCase{"AByteThatIsNotUtf8", "{\"command\":\"FileLoad,004,caf\xE9\"}",
                    "a byte that is not UTF-8 (0xe9) at column 29"},
        RefusedCase{"PossibleResultsWithoutTheResult",
                    "{\"command\":\"Open,001\",\"result\":0,\"possible_results\":[-6,0]}",
                    "\"possible_results\" is [-6,0]: the results the caller may have got, "
                    "\"result\" first"},
        RefusedCase{"PossibleResultsThatAreNone",
                    "{\"command\":\"Open,001\",\"result\":0,\"possible_results\":[0,\"x\"]}",
                    "\"possible_results\" is [0,\"x\"]"},
        RefusedCase{"ALoneHighSurrogate", "{\"command\":\"\\ud800\"}", "not JSON"},
        RefusedCase{"NotJson", "{oops", "not JSON"},
        RefusedCase{"NoObject", "[\"Open,001\"]", "not an exchange as watch --json writes it"},
        RefusedCase{"NoCommand", "{\"command\":1}", "not an exchange as watch --json writes it"}),
    morvane::test::ByName());

}  // namespace
