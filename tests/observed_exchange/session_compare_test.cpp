// SPDX-License-Identifier: MIT
// compare's alignment and differences on hand-made pairs of sessions, written as recordings.
#include "morvane/session_compare.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "morvane/scenario.h"
#include "param_name.h"

namespace {

using morvane::Session;

// A recording of rules, one per exchange: "Open,001 result=0" becomes its exact rule.
std::string Recording(const std::vector<std::string>& exchanges) {
    std::string text = morvane::hostsim::kRecordingHeader;
    for (const std::string& exchange : exchanges) {
        const std::string command = exchange.substr(0, exchange.find(' '));
        text += "* exact=" + command + " times=1 " + exchange.substr(exchange.find(' ') + 1) + "\n";
    }
    return text;
}

Session Read(const std::vector<std::string>& exchanges) {
    const morvane::SessionRead read = morvane::ReadSession("s", Recording(exchanges));
    EXPECT_TRUE(read.error.empty()) << read.error;
    return read.session;
}

struct CompareCase {
    const char* name;
    friend void PrintTo(const CompareCase& c, std::ostream* out) { *out << c.name; }
    std::vector<std::string> a, b;
    std::string report;  // the text report
};

class Alignment : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Alignment, PairsTheExchangesAsDiffPairsLines) {
    const CompareCase& c = GetParam();
    const Session a = Read(c.a), b = Read(c.b);
    const auto pairs = morvane::Compare(a, b, {});
    EXPECT_EQ(morvane::CompareText(a, b, pairs), c.report);
    EXPECT_EQ(morvane::AnyDifference(pairs), c.report.find(':') != c.report.rfind(':'));
}

const std::vector<std::string> kSession = {"Open,001 result=0", "GetSWVersion,003 result=66051",
                                           "FileLoad,004,C:\\a.lst result=4", "Close,002 result=0"};

std::vector<std::string> With(std::vector<std::string> session, std::size_t at,
                              const std::string& exchange) {
    session[at] = exchange;
    return session;
}

INSTANTIATE_TEST_SUITE_P(
    Compare, Alignment,
    ::testing::Values(
        CompareCase{"TheSameSession", kSession, kSession, "4 exchanges in A, 4 in B: 4 the same\n"},
        CompareCase{
            "AChangedResult", kSession, With(kSession, 2, "FileLoad,004,C:\\a.lst result=7"),
            "FileLoad,004,C:\\a.lst: 4 -> 7\n4 exchanges in A, 4 in B: 3 the same, 1 changed\n"},
        CompareCase{"ASlowerAnswer", kSession,
                    With(kSession, 1, "GetSWVersion,003 delay-ms=1500 result=66051"),
                    "GetSWVersion,003: answered at +0 ms -> +1500 ms\n"
                    "4 exchanges in A, 4 in B: 3 the same, 1 changed\n"},
        CompareCase{"SlowerWithinOneLook", kSession,
                    With(kSession, 1, "GetSWVersion,003 delay-ms=150 result=66051"),
                    "4 exchanges in A, 4 in B: 4 the same\n"},
        CompareCase{"OnlyInA",
                    kSession,
                    {"Open,001 result=0", "FileLoad,004,C:\\a.lst result=4", "Close,002 result=0"},
                    "only in A: GetSWVersion,003 (66051)\n"
                    "4 exchanges in A, 3 in B: 3 the same, 1 only in A\n"},
        CompareCase{
            "OnlyInB",
            {"Open,001 result=0", "Close,002 result=0"},
            {"Open,001 result=0", "FileClearAll,009 result=0", "Close,002 result=0"},
            "only in B: FileClearAll,009 (0)\n2 exchanges in A, 3 in B: 2 the same, 1 only in B\n"},
        CompareCase{"AReorderedPair",
                    {"Open,001 result=0", "GetSWVersion,003 result=66051", "Close,002 result=0"},
                    {"GetSWVersion,003 result=66051", "Open,001 result=0", "Close,002 result=0"},
                    "only in A: Open,001 (0)\nonly in B: Open,001 (0)\n"
                    "3 exchanges in A, 3 in B: 2 the same, 1 only in A, 1 only in B\n"},
        CompareCase{"AnEmptySide",
                    kSession,
                    {},
                    "only in A: Open,001 (0)\nonly in A: GetSWVersion,003 (66051)\n"
                    "only in A: FileLoad,004,C:\\a.lst (4)\nonly in A: Close,002 (0)\n"
                    "4 exchanges in A, 0 in B: 0 the same, 4 only in A\n"},
        CompareCase{"AnAnswerThatCameTooLate", kSession, With(kSession, 0, "Open,001 never-answer"),
                    "Open,001: 0 -> -4; answered at +0 ms -> never; B: No busy or status file "
                    "within ten looks (2000 ms): the library gave up with -4 at +2000 ms.\n"
                    "4 exchanges in A, 4 in B: 3 the same, 1 changed\n"},
        CompareCase{
            "AStatusTheHostRemoved", kSession,
            With(kSession, 3, "Close,002 delay-ms=150 linger-ms=500 remove-status-ms=100 result=0"),
            "Close,002: 0 -> -4; busy file kept 0 ms after "
            "the status -> 500 ms; the host removed its own status: no -> yes; B: The "
            "host removed its own status at +250 ms, 100 ms after writing it: the "
            "library, waiting for the busy file to go, found no status to read and gave "
            "up with -4.\n4 exchanges in A, 4 in B: 3 the same, 1 changed\n"}),
    morvane::test::ByName());

// Timing is left out on request; results still count.
TEST(Compare, IgnoresTimingOnRequest) {
    const Session a = Read(kSession);
    const Session b = Read(With(kSession, 1, "GetSWVersion,003 delay-ms=1500 result=66051"));
    EXPECT_FALSE(morvane::AnyDifference(morvane::Compare(a, b, {true})));
    const Session c = Read(With(kSession, 1, "GetSWVersion,003 delay-ms=1500 result=1"));
    EXPECT_TRUE(morvane::AnyDifference(morvane::Compare(a, c, {true})));
}

// A file that is neither is refused with its line; a watch log reads back as its recording.
TEST(Compare, ReadsBothKindsAndNamesTheLineItCannotRead) {
    const morvane::SessionRead bad =
        morvane::ReadSession("x", "{\"command\":\"Open,001\"}\n{oops\n");
    EXPECT_EQ(bad.errorLine, 2);
    const morvane::SessionRead rule = morvane::ReadSession("x", "Open bogus=1\n");
    EXPECT_EQ(rule.errorLine, 1);
    EXPECT_FALSE(rule.error.empty());
    const morvane::SessionRead log = morvane::ReadSession(
        "log",
        "{\"command\":\"Open,001\",\"busy_ms\":1,\"busy_gone_ms\":3,\"status_ms\":2,"
        "\"status\":\"0\",\"result\":0,\"why\":null}\n");
    ASSERT_TRUE(log.error.empty()) << log.error;
    const Session recorded = Read({"Open,001 delay-ms=2 linger-ms=1 result=0"});
    EXPECT_FALSE(morvane::AnyDifference(morvane::Compare(log.session, recorded, {})));
}

}  // namespace
