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
    // The header goes in even when there are no exchanges, so an empty list still gives a
    // recording of nothing. Empty text would be refused, as the "Empty" file case shows.
    std::string text = morvane::hostsim::kRecordingHeader;
    for (const std::string& exchange : exchanges) {
        // The first space parts the command from its options: "Open,001 delay-ms=2 result=0" gives
        // "* exact=Open,001 times=1 delay-ms=2 result=0". Each entry needs that space. Without
        // one, npos + 1 wraps to 0 and the whole entry is repeated as options.
        const std::string command = exchange.substr(0, exchange.find(' '));
        // times=1 is what marks the rule as one recorded exchange. An exact rule without it is
        // refused as a scenario written by hand.
        text += "* exact=" + command + " times=1 " + exchange.substr(exchange.find(' ') + 1) + "\n";
    }
    return text;
}

// Reads the exchanges through the same ReadSession that files go through. The check is an EXPECT
// because gtest's ASSERT macros can't be used in a function that returns a value, so a refused
// recording is reported here and the test goes on with whatever session came back.
Session Read(const std::vector<std::string>& exchanges) {
    const morvane::SessionRead read = morvane::ReadSession("s", Recording(exchanges));
    EXPECT_TRUE(read.error.empty()) << read.error;
    return read.session;
}

// Two sessions and the exact text CompareText must give for them. Whether a difference is expected
// isn't stored but worked out from the report.
struct CompareCase {
    const char* name;
    // gtest finds this by argument-dependent lookup and prints the case's name in place of the
    // bytes of the struct.
    friend void PrintTo(const CompareCase& c, std::ostream* out) { *out << c.name; }
    std::vector<std::string> a, b;
    std::string report;  // the text report
};

class Alignment : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Alignment, PairsTheExchangesAsDiffPairsLines) {
    const CompareCase& c = GetParam();
    const Session a = Read(c.a), b = Read(c.b);
    // The empty options leave timing in the comparison, which the cases about delays depend on.
    const auto pairs = morvane::Compare(a, b, {});
    EXPECT_EQ(morvane::CompareText(a, b, pairs), c.report);
    // The summary line holds one colon, after "in B", and every difference line adds at least one.
    // So "4 exchanges in A, 4 in B: 4 the same" has the same first and last colon and expects no
    // difference, while a report with a line such as "only in A: ..." expects one.
    EXPECT_EQ(morvane::AnyDifference(pairs), c.report.find(':') != c.report.rfind(':'));
}

// The cases below change this session by index: 0 is Open, 1 GetSWVersion, 2 FileLoad and 3 Close.
// Moving an entry changes what they test.
const std::vector<std::string> kSession = {"Open,001 result=0", "GetSWVersion,003 result=66051",
                                           "FileLoad,004,C:\\a.lst result=4", "Close,002 result=0"};

// Takes the session by value, so the shared kSession stays as it is. The index isn't checked and
// must be below the session's size.
std::vector<std::string> With(std::vector<std::string> session, std::size_t at,
                              const std::string& exchange) {
    session[at] = exchange;
    return session;
}

// Ten looks make 2000 ms, so one look is 200 ms: an answer 150 ms later counts as the same, one
// 1500 ms later as changed. A swapped pair can't be matched in order on both sides, so one of the
// two is told as only in A and again as only in B. In the last case the status comes at 150 ms and
// is removed 100 ms later, at 250, while the busy file stays until 150 + 500 = 650, so the library
// never gets to read it.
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
    // The true in the options leaves timing out, so the 1500 ms delay no longer counts.
    EXPECT_FALSE(morvane::AnyDifference(morvane::Compare(a, b, {true})));
    // The delay is the same as in b and only the result differs too, so a difference found here
    // can come from the result alone.
    const Session c = Read(With(kSession, 1, "GetSWVersion,003 delay-ms=1500 result=1"));
    EXPECT_TRUE(morvane::AnyDifference(morvane::Compare(a, c, {true})));
}

// A file that is neither is refused with its line; a watch log reads back as its recording.
TEST(Compare, ReadsBothKindsAndNamesTheLineItCannotRead) {
    // The first line is sound JSON and the second is not, so the 2 expected below shows that lines
    // are counted from 1 and that the fault is put on its own line.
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
    // The log's times carry over as status_ms 2 to delay-ms=2, and busy_gone_ms 3 less status_ms 2
    // to linger-ms=1.
    const Session recorded = Read({"Open,001 delay-ms=2 linger-ms=1 result=0"});
    EXPECT_FALSE(morvane::AnyDifference(morvane::Compare(log.session, recorded, {})));
}

// Where what was seen allows more than one result, either may be the other session's: the
// same, where the two have one in common.
TEST(Compare, TakesResultsThatMayHaveBeenTheSameAsTheSame) {
    // Builds a log of one exchange, with the result fields put in by the caller as the last keys
    // of the object. The backslash is escaped twice, once for C++ and once for JSON, so the
    // command read is FileLoad,004,C:\a.lst.
    const auto log = [](const std::string& results) {
        const morvane::SessionRead read = morvane::ReadSession(
            "log", "{\"command\":\"FileLoad,004,C:\\\\a.lst\",\"status_ms\":2,\"status\":\"4\"," +
                       results + "}\n");
        EXPECT_EQ(read.error, "");
        return read.session;
    };
    const Session either = log("\"result\":4,\"possible_results\":[4,-6]");
    // Each of these shares a value with {4, -6}. The last has 7 as its main result, which differs
    // from 4, yet -6 is possible on both sides and that is enough.
    for (const char* same :
         {"\"result\":-6", "\"result\":4", "\"result\":7,\"possible_results\":[7,-6]"}) {
        const Session other = log(same);
        EXPECT_FALSE(morvane::AnyDifference(morvane::Compare(either, other, {}))) << same;
    }
    // A lone 7 has nothing in common with {4, -6}, so this one is a change, and the text lists
    // both possible results on A's side.
    const Session seven = log("\"result\":7");
    const auto pairs = morvane::Compare(either, seven, {});
    EXPECT_EQ(
        morvane::CompareText(either, seven, pairs),
        "FileLoad,004,C:\\a.lst: 4 or -6 -> 7\n1 exchange in A, 1 in B: 0 the same, 1 changed\n");
    EXPECT_NE(morvane::CompareJson(either, seven, pairs)
                  .find("\"result\":4,\"possible_results\":[4,-6],"),
              std::string::npos);
}

// With the callers' trace, a logged exchange the watch could not tell is told as its caller
// got it; a line of another command, or of the same written at another time, tells nothing.
TEST(Compare, TellsALoggedExchangeFromTheCallersTrace) {
    // The status was seen at 2001 ms, just past the 2000 ms after which the library gives up, so
    // the log allows both -4 and 4.
    const morvane::SessionRead read = morvane::ReadSession(
        "log",
        "{\"written_ms\":1800000000000,\"command\":\"FileLoad,004,C:\\\\a.lst\",\"status_ms\":"
        "2001,\"status\":\"4\",\"result\":-4,\"possible_results\":[-4,4]}\n");
    ASSERT_EQ(read.error, "");
    // A copy, because TellFromTrace writes what it finds into the session it is given.
    Session session = read.session;
    morvane::TracedCall call;
    call.command = "FileLoad,004,C:\\a.lst";
    // One millisecond off the log's written_ms: the two clocks' readings needn't be equal for the
    // call to be matched.
    call.writtenMs = 1800000000000 + 1;
    call.result = 4;
    call.statusRead = morvane::StatusRead::Read;
    call.statusLine = "4\n";
    call.returnedMs = 1800000000000 + 2210;
    morvane::TracedCall other = call;
    other.command = "FileLoad,004,C:\\b.lst";
    morvane::TracedCall earlier = call;
    // Same command, but written five seconds before the logged one, which is too far off to be the
    // same exchange.
    earlier.writtenMs = 1800000000000 - 5000;
    // Neither line fits, so the count of exchanges told is 0 and both possible results stay.
    EXPECT_EQ(morvane::TellFromTrace(session, {other, earlier}), 0);
    EXPECT_EQ(session.exchanges[0].possibleResults, (std::vector<int>{-4, 4}));
    // The lines that don't fit are still there, and the fitting one is found among them. It
    // settles the result as 4 and cuts the possible results down to that one.
    EXPECT_EQ(morvane::TellFromTrace(session, {other, earlier, call}), 1);
    EXPECT_EQ(session.exchanges[0].result, 4);
    EXPECT_EQ(session.exchanges[0].possibleResults, std::vector<int>{4});
}

// One file's text and what ReadSession must make of it: a number of exchanges, or -1 with the line
// and the opening words of the refusal.
struct FileCase {
    const char* name;
    friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
    std::string text;
    int exchanges;      // read: so many; refused: -1
    int errorLine = 0;  // of a refusal, 0 for the whole file
    std::string error;  // the start of what is wrong
};

class SessionFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SessionFile, IsReadOrRefusedSayingWhatItIs) {
    const FileCase& c = GetParam();
    const morvane::SessionRead read = morvane::ReadSession("f", c.text);
    if (c.exchanges >= 0) {
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.session.exchanges.size(), static_cast<std::size_t>(c.exchanges));
        return;
    }
    EXPECT_EQ(read.errorLine, c.errorLine) << read.error;
    // Only as much of the message as the case gives is compared. A message shorter than that is
    // taken whole by substr and fails the comparison.
    EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << read.error;
    // A refusal hands back no part of the session, even where, as in "ALogLineThatIsNone", the
    // lines before the bad one could be read.
    EXPECT_TRUE(read.session.exchanges.empty());
}

// One complete exchange with its line end, so copies can be joined: kLog + kLog holds two.
const std::string kLog = "{\"command\":\"Open,001\",\"status_ms\":2,\"status\":\"0\"}\n";
const std::string kRule = "Open exact=Open,001 times=1 result=0\n";

// Blank and comment lines count towards the line number: the hand-written FileLoad rule follows a
// comment and a blank line, so it is refused at 3. The "* result=-2" fallback is no exchange, so
// two rules and a fallback read as 2. Text with NUL bytes needs an explicit length, as in
// "Utf16WithoutItsMark", because a plain literal ends at its first NUL when it becomes a string.
// 9000000000000000000 still fits in 64 bits, so it is refused for its size as a duration.
INSTANTIATE_TEST_SUITE_P(
    Files, SessionFile,
    ::testing::Values(
        FileCase{"Empty", "", -1, 0, "empty: neither a recording"},
        FileCase{"Blank", "\n \r\n\t\n", -1, 0, "empty: neither a recording"},
        FileCase{"ALogWithAByteOrderMark", "\xEF\xBB\xBF" + kLog + kLog, 2, 0, ""},
        FileCase{"ARecordingWithAByteOrderMark",
                 "\xEF\xBB\xBF" + std::string(morvane::hostsim::kRecordingHeader) + kRule, 1, 0,
                 ""},
        FileCase{"Utf16LittleEndian", "\xFF\xFE{\0\"\0", -1, 0, "UTF-16 text"},
        FileCase{"Utf16BigEndian", "\xFE\xFF\0{\0\"", -1, 0, "UTF-16 text"},
        FileCase{"Utf16WithoutItsMark", std::string("{\0\"\0c\0", 6), -1, 0, "UTF-16 text"},
        FileCase{"ARecordingOfNothing", morvane::hostsim::kRecordingHeader, 0, 0, ""},
        FileCase{"ARecordingOfNothingButItsFallback",
                 std::string(morvane::hostsim::kRecordingHeader) + "* result=-2\n", 0, 0, ""},
        FileCase{"ARecordingFromBeforeItsHeader", kRule + kRule + "* result=-2\n", 2, 0, ""},
        FileCase{"AScenarioWrittenByHand", "# a slow load\n\nFileLoad result=7\n", -1, 3,
                 "a scenario written by hand, not a recording"},
        FileCase{"AnExactRuleForEveryTime", kRule + "* exact=Close,002 result=0\n", -1, 2,
                 "a scenario written by hand, not a recording"},
        FileCase{"OnlyComments", "# nothing here\n", -1, 0, "neither a recording"},
        FileCase{"ALogLineOfADayTooLong",
                 kLog + "{\"command\":\"Open,001\",\"busy_gone_ms\":9000000000000000000}\n", -1, 2,
                 "\"busy_gone_ms\" is 9000000000000000000"},
        FileCase{"ALogLineThatIsNone", kLog + "\n" + kRule, -1, 3, "not JSON"}),
    morvane::test::ByName());

// However long each exchange says it lasted, the library's run over a session ends: so much of
// its looks in all (a week; here ten minutes), then the session is refused, recording or log.
TEST(Compare, RunsTheLibraryOverSoManyLooksAtMost) {
    // 600000 ms. Each exchange below lasts 120000 ms, so the fifth brings the total to the limit.
    constexpr long long kMost = 10 * 60 * 1000;
    std::string log, recording = morvane::hostsim::kRecordingHeader;
    for (int k = 0; k < 10; ++k) {
        log +=
            "{\"command\":\"Open,001\",\"busy_ms\":0,\"busy_gone_ms\":120000,"
            "\"status_ms\":119000,\"status\":\"0\"}\n";
        recording += "Open exact=Open,001 times=1 delay-ms=120000 result=0\n";
    }
    for (const std::string& text : {log, recording}) {
        const morvane::SessionRead read = morvane::ReadSession("f", text, kMost);
        EXPECT_EQ(read.errorLine, text == log ? 5 : 7) << read.error;
        // The message speaks of a week whatever limit was passed in.
        EXPECT_NE(read.error.find("a week of its looks"), std::string::npos) << read.error;
    }
    // Four of them are read.
    const morvane::SessionRead four =
        morvane::ReadSession("f", log.substr(0, 4 * log.size() / 10), kMost);
    // The log's ten lines are equally long, so 4 * size / 10 cuts exactly after the fourth. Four
    // exchanges come to 480000 ms, under the limit.
    EXPECT_EQ(four.error, "");
    EXPECT_EQ(four.session.exchanges.size(), 4u);
}

}  // namespace
