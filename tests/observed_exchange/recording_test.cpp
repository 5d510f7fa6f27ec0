// SPDX-License-Identifier: MIT
// What morvanectl record writes is what morvane-hostsim reads back: each kind of rule, as one
// rule with the same actions.
#include "morvane/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "param_name.h"

namespace {

using morvane::ObservedExchange;

struct RecordedCase {
    const char* name;
    friend void PrintTo(const RecordedCase& c, std::ostream* out) { *out << c.name; }
    ObservedExchange exchange;
    const char* rule;  // what is written
};

ObservedExchange Seen(std::optional<long long> busy, std::optional<long long> busyGone,
                      std::optional<long long> status, const std::string& line,
                      const std::string& command = "FileLoad,004,C:\\a b%.lst") {
    ObservedExchange e;
    e.commandMs = 100;
    e.command = command;
    e.busyMs = busy;
    e.busyGoneMs = busyGone;
    e.statusMs = status;
    e.statusLine = line;
    e.seenUntilMs = 5000;
    morvane::ConcludeMade(e);
    return e;
}

// An exchange whose busy file stood over each of `periods` (from, until; nothing: to the end).
ObservedExchange SeenBusy(const std::vector<ObservedExchange::BusyPeriod>& periods,
                          std::optional<long long> status, const std::string& line) {
    ObservedExchange e;
    e.commandMs = 100;
    e.command = "GetSWVersion,003";
    e.busyPeriods = periods;
    e.busyMs = periods.front().fromMs;
    e.busyGoneMs = periods.front().untilMs;
    e.statusMs = status;
    e.statusLine = line;
    // Seen until well after the library's end.
    e.seenUntilMs = std::max<long long>(5000, periods.back().untilMs.value_or(0) + 5000);
    morvane::ConcludeMade(e);
    return e;
}

class RecordedRule : public ::testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedRule, ParsesBackToTheSameRule) {
    const std::string line = morvane::RecordedRule(GetParam().exchange, 5000);
    EXPECT_EQ(line, GetParam().rule);
    const auto parsed = morvane::hostsim::ParseRule(line);
    ASSERT_TRUE(parsed.rule) << parsed.error;
    const auto again = morvane::hostsim::ParseRule(morvane::hostsim::FormatRule(*parsed.rule));
    ASSERT_TRUE(again.rule) << again.error;
    EXPECT_TRUE(morvane::hostsim::SameRule(*parsed.rule, *again.rule));
    EXPECT_EQ(parsed.rule->exact, std::optional<std::string>(GetParam().exchange.command));
}

INSTANTIATE_TEST_SUITE_P(
    Record, RecordedRule,
    ::testing::Values(
        RecordedCase{"Plain", Seen(std::nullopt, std::nullopt, 300, "4"),
                     "FileLoad exact=FileLoad,004,C:\\a%20b%25.lst times=1 delay-ms=200 result=4"},
        RecordedCase{"BusyLingering", Seen(110, 900, 600, "-7"),
                     "FileLoad exact=FileLoad,004,C:\\a%20b%25.lst times=1 delay-ms=500 "
                     "linger-ms=300 result=-7"},
        RecordedCase{"BusyOutlivingTheStatus", Seen(110, std::nullopt, 600, "0"),
                     "FileLoad exact=FileLoad,004,C:\\a%20b%25.lst times=1 delay-ms=500 "
                     "linger-ms=4400 result=0"},
        RecordedCase{"RawStatus", Seen(std::nullopt, std::nullopt, 300, "  12 and more"),
                     "FileLoad exact=FileLoad,004,C:\\a%20b%25.lst times=1 delay-ms=200 "
                     "raw-status=  12 and more"},
        RecordedCase{"NeverAnswered", Seen(std::nullopt, std::nullopt, std::nullopt, ""),
                     "FileLoad exact=FileLoad,004,C:\\a%20b%25.lst times=1 never-answer"},
        RecordedCase{"BusyToTheEnd", Seen(110, std::nullopt, std::nullopt, ""),
                     "FileLoad exact=FileLoad,004,C:\\a%20b%25.lst times=1 busy-forever"},
        // Every time the busy file stood, where the plain rule would hold it otherwise.
        RecordedCase{"BusyTwiceNeverAStatus", SeenBusy({{100, 200}, {1800, 2000}}, {}, ""),
                     "GetSWVersion exact=GetSWVersion,003 times=1 never-answer "
                     "busy-periods=0-100,1700-1900"},
        RecordedCase{"BusyTwiceThenTheStatus", SeenBusy({{105, 200}, {1000, 1300}}, 1200, "4"),
                     "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=1100 "
                     "busy-periods=5-100,900-1200 result=4"},
        RecordedCase{"BusyTwiceTheLastToTheEnd",
                     SeenBusy({{105, 200}, {300, std::nullopt}}, 600, "0"),
                     "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=500 "
                     "busy-periods=5-100,200-4900 result=0"},
        RecordedCase{"BusyOnlyAfterTheLibrarysFirstLook", SeenBusy({{1110, 1190}}, {}, ""),
                     "GetSWVersion exact=GetSWVersion,003 times=1 never-answer "
                     "busy-periods=1010-1090"},
        // Once the library has read its answer, the host's busy file is nothing to its caller.
        RecordedCase{"BusyAgainAfterTheLibrarysRead",
                     SeenBusy({{105, 200}, {2500, 2600}}, 300, "4"),
                     "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=200 result=4"},
        RecordedCase{"NoCommandWord", Seen(std::nullopt, std::nullopt, 300, "0", "Launch,010,x"),
                     "* exact=Launch,010,x times=1 delay-ms=200 result=0"}),
    morvane::test::ByName());

// A host that takes and drops its busy file thousands of times in one exchange: the rule holds
// the first periods one by one and the rest in one, and says so.
TEST(Record, ABusyFileThatFlickersIsHeldOverTheLastPeriodsInOne) {
    std::vector<ObservedExchange::BusyPeriod> periods;
    for (long long ms = 150; ms < 150 + 1200 * 20; ms += 20) {
        periods.push_back({ms, ms + 10});
    }
    const std::string lines = morvane::RecordedRule(SeenBusy(periods, {}, ""), 30000);
    EXPECT_EQ(lines.rfind("# the busy file came and went 1200 times: the replay holds it from "
                          "+20030 ms to +24040 ms, the last 201 in one\n",
                          0),
              0u)
        << lines.substr(0, 200);
    const auto parsed = morvane::hostsim::ParseScenario(lines);
    ASSERT_EQ(parsed.rules.size(), 1u) << parsed.error;
    const auto& rule = parsed.rules[0];
    ASSERT_EQ(rule.busyPeriods.size(), morvane::hostsim::kMaxBusyPeriods);
    EXPECT_EQ(rule.busyPeriods.front().from.count(), 50);
    EXPECT_EQ(rule.busyPeriods.back().until.count(), 24040);
    EXPECT_TRUE(rule.neverAnswer);
}

// A host that touched the command file or added to it: the rule takes the library's text, and
// its comment says what the host made of the file.
TEST(Record, AHostsChangeOfTheCommandFileIsACommentAboveTheLibrarysText) {
    for (const auto& [to, said] :
         {std::pair<std::string, std::string>{"GetSWVersion,003", "its text stayed"},
          {"GetSWVersion,003,ack\r\n", "to \"GetSWVersion,003,ack\\x0D\\x0A\""}}) {
        ObservedExchange e = Seen(std::nullopt, std::nullopt, 300, "6", "GetSWVersion,003");
        e.commandChangedTo = to;
        const std::string lines = morvane::RecordedExchange(e, 5000);
        EXPECT_EQ(lines, "# the host changed the command file after the library wrote it (" + said +
                             "): the rule takes the text the library wrote\n"
                             "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=200 result=6");
        const auto parsed = morvane::hostsim::ParseScenario(lines);
        ASSERT_EQ(parsed.rules.size(), 1u) << parsed.error;
    }
}

// The exchange under way when the recording stops is no rule: how it ends was not seen.
TEST(Record, AnExchangeUnderWayIsOnlyAComment) {
    const std::string comment =
        morvane::UnfinishedComment(Seen(110, std::nullopt, std::nullopt, ""), 1600);
    EXPECT_EQ(comment.rfind("# ", 0), 0u) << comment;
    EXPECT_EQ(comment.find('\n'), std::string::npos) << comment;
    EXPECT_FALSE(morvane::hostsim::ParseRule(comment).rule);
}

TEST(Record, AFallbackIsCheckedByTheStandInsOwnParser) {
    EXPECT_EQ(morvane::FallbackError("result=-2"), "");
    EXPECT_NE(morvane::FallbackError("result=-2 bogus").find("bogus"), std::string::npos);
    EXPECT_NE(morvane::FallbackError("times=2"), "");
}

}  // namespace
