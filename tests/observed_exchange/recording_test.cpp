// SPDX-License-Identifier: MIT
// What morvanectl record writes is what morvane-hostsim reads back: each kind of rule, as one
// rule with the same actions.
#include "morvane/recording.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
        RecordedCase{"NoCommandWord", Seen(std::nullopt, std::nullopt, 300, "0", "Launch,010,x"),
                     "* exact=Launch,010,x times=1 delay-ms=200 result=0"}),
    morvane::test::ByName());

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
