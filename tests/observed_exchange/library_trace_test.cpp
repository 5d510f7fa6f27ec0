// SPDX-License-Identifier: MIT
// The library's trace line: what the writer puts down the reader takes back exactly, a line that
// is not whole is skipped and counted, and a list of looks stays small however long it runs.
#include "morvane/library_trace.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "morvane/trace_line.h"
#include "param_name.h"

namespace {

using morvane::FormatTraceLine;
using morvane::ParseLibraryTrace;
using morvane::ParseTraceLine;
using morvane::StatusRead;
using morvane::TracedCall;
using morvane::TracedLook;

// Checks the trace lines that record library calls. Plain supplies a complete call for the tests
// to alter; FormatTraceLine turns a call into one line of JSON, ParseTraceLine reads it back, and
// ParseLibraryTrace takes a text of many lines and counts what it skips. AddTracedLook keeps the
// list of looks short by merging equal neighbours and dropping from the middle, and
// TracedCallLines words a call for people. Several tests search the formatted Plain call for exact
// text, so changing its values means changing those searches too.
TracedCall Plain() {
    TracedCall call;
    call.pid = 4242;
    // The largest unsigned 64-bit value: a reader that went through a signed integer or a double
    // would not give it back exactly.
    call.thread = 18446744073709551615ull;
    call.function = "QorSLIMbusMVFileLoad";
    call.directory = "/home/me/.mva/tmp/";
    call.command = "FileLoad,004,/x.lst";
    call.calledMs = 1700000000000;
    call.writtenMs = 1700000000001;
    // The fields are first time, last time, number of looks, status present and busy present. An
    // unset flag is different from false: TracedCallLines leaves that file out of its text.
    call.looks = {TracedLook{1700000000201, 1700000000201, 1, true, std::nullopt},
                  TracedLook{1700000000401, 1700000000401, 1, std::nullopt, false}};
    call.statusRead = StatusRead::Read;
    call.statusLine = "4\n";
    call.result = 4;
    call.returnedMs = 1700000000402;
    return call;
}

struct RoundTrip {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(TracedCall&);
    friend void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }
};

const RoundTrip kRoundTrips[] = {
    {"Plain", [](TracedCall&) {}},
    {"NotUtf8BytesAndControls",
     [](TracedCall& c) {
         // Mixes bytes that are not UTF-8 with a quote, control characters and a line feed. The
         // line feed must be escaped, or the record would break into two lines.
         c.command = "FileLoad,004,C:\\\xE9t\xE9\x01\"\x7F\n\xFF";
         // The last three bytes encode U+D800, which UTF-8 does not allow, so they have to come
         // back as bytes and not as a character.
         c.directory = "/h\xC3\xA9/\xED\xA0\x80/";  // UTF-8, and an encoded surrogate
     }},
    {"TheReaderOwnMarkInAText",
     [](TracedCall& c) {
         // The three bytes EF B7 90 are valid UTF-8 for U+FDD0. They stand here before a
         // character, doubled and before a stray 0x80, and must come back as ordinary text in each
         // place.
         c.command = "FileLoad,004,\xEF\xB7\x90\xC3\xA9\xEF\xB7\x90\xEF\xB7\x90\x80";
         // This is a backslash followed by the letters udc80, not an escape. As the writer puts a
         // stray byte 0x80 down as that very escape, it must escape the backslash itself to keep
         // the two apart.
         c.statusLine = "\\udc80 \xEF\xB7\x90\\";
     }},
    {"NoCommandText",
     [](TracedCall& c) {
         c.command.reset();
         c.writtenMs.reset();
         c.looks.clear();
         c.statusRead = StatusRead::NotRead;
         c.statusLine.clear();
         c.result = -7;
     }},
    {"BusyAtStart",
     [](TracedCall& c) {
         // The command text stays while its write time goes: a call refused with -6 had a command
         // but did not write it.
         c.busyAtStart = true;
         c.writtenMs.reset();
         c.looks.clear();
         c.statusRead = StatusRead::NotRead;
         c.statusLine.clear();
         c.result = -6;
     }},
    {"ReadFailed",
     [](TracedCall& c) {
         // An empty status line alone could not tell a failed read from an empty file, so the
         // state is recorded separately.
         c.statusRead = StatusRead::Failed;
         c.statusLine.clear();
         c.result = -4;
     }},
    {"OpenWithRunsAndDrops",
     [](TracedCall& c) {
         c.function = "QorSLIMbusMVOpen";
         // Looks from 205 to 1805 at 200 ms apart span eight gaps, hence a run of nine.
         c.openLooks = {TracedLook{5, 5, 1, std::nullopt, true},
                        TracedLook{205, 1805, 9, std::nullopt, true}};
         c.openLooksDropped = 3;
         c.looks.push_back(TracedLook{601, 86400601, 432000, false, true});
         c.looksDropped = 17;
         // The lowest 32-bit int, written as a subtraction because 2147483648 does not fit an int
         // before the minus is applied.
         c.result = -2147483647 - 1;
         c.pid = -1;
         c.thread = 0;
     }},
};

class TraceLineRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TraceLineRoundTrip, TheReaderTakesBackWhatTheWriterWrote) {
    TracedCall call = Plain();
    GetParam().change(call);
    const std::string line = FormatTraceLine(call);
    ASSERT_EQ(line.back(), '\n');
    // Finding the first line feed at the last position proves that none stands unescaped inside
    // the record.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    const auto read = ParseTraceLine(line);
    ASSERT_TRUE(read) << line;
    // Compared inside EXPECT_TRUE so that a failure prints both calls as trace lines.
    EXPECT_TRUE(*read == call) << line << FormatTraceLine(*read);
}

INSTANTIATE_TEST_SUITE_P(Calls, TraceLineRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         morvane::test::ByName());

TEST(TraceLine, FieldsAreWrittenAsUsersReadThem) {
    TracedCall call = Plain();
    call.looks = {TracedLook{10, 1810, 10, false, false}};
    // The status line from Plain is still set, yet the expected text has no status_line: the
    // writer goes by this state, not by whether the string is empty.
    call.statusRead = StatusRead::NotRead;
    call.result = -4;
    EXPECT_EQ(FormatTraceLine(call),
              "{\"trace\":1,\"pid\":4242,\"thread\":18446744073709551615,"
              "\"function\":\"QorSLIMbusMVFileLoad\",\"directory\":\"/home/me/.mva/tmp/\","
              "\"command\":\"FileLoad,004,/x.lst\",\"called_ms\":1700000000000,"
              "\"written_ms\":1700000000001,\"looks\":[{\"ms\":10,\"to_ms\":1810,\"n\":10,"
              "\"status\":false,\"busy\":false}],\"result\":-4,\"returned_ms\":1700000000402}\n");
    // The length is given so that exactly three bytes are taken. Byte 0xFF becomes U+DC00 plus
    // 0xFF, the lone surrogate udcff, while the control 0x1F takes its ordinary escape.
    call.command = std::string("A\xFF\x1F", 3);
    EXPECT_NE(FormatTraceLine(call).find("\"command\":\"A\\udcff\\u001f\""), std::string::npos);
}

struct BadLine {
    const char* name;
    std::string line;
    friend void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }
};

// Must stay above kBadLines, whose entries are built from it: objects at namespace scope in one
// file are initialised in the order they are written.
const std::string kWhole = FormatTraceLine(Plain());

// Replaces the first occurrence only. If the text sought is absent, replace throws
// std::out_of_range, so an outdated search cannot quietly leave the line unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Most entries alter one field of a good line, so a refusal points to that field. Renaming looks
// to lookz leaves valid JSON with a required field absent, and 2147483648 is one more than an int
// holds.
const BadLine kBadLines[] = {
    {"CutShort", kWhole.substr(0, kWhole.size() / 2)},
    {"NotAnObject", "[1,2,3]"},
    {"OtherVersion", Replaced(kWhole, "\"trace\":1", "\"trace\":2")},
    {"NoVersion", Replaced(kWhole, "\"trace\":1,", "")},
    {"ResultMissing", Replaced(kWhole, "\"result\":4,", "")},
    {"ResultTooLarge", Replaced(kWhole, "\"result\":4", "\"result\":2147483648")},
    {"ResultNotANumber", Replaced(kWhole, "\"result\":4", "\"result\":\"4\"")},
    {"LooksMissing", Replaced(kWhole, "\"looks\":[", "\"lookz\":[")},
    {"LookWithoutTime", Replaced(kWhole, "{\"ms\":1700000000201,", "{")},
    {"LookRunOfNone", Replaced(kWhole, "{\"ms\":1700000000201,", "{\"ms\":1,\"n\":0,")},
    {"StatusNotABool", Replaced(kWhole, "\"status\":true", "\"status\":1")},
    {"CommandANumber", Replaced(kWhole, "\"command\":\"FileLoad,004,/x.lst\"", "\"command\":4")},
    {"ThreadNegative", Replaced(kWhole, "\"thread\":18446744073709551615", "\"thread\":-1")},
    {"StatusLineANumber", Replaced(kWhole, "\"status_line\":\"4\\n\"", "\"status_line\":4")},
};

class TraceLineRefused : public ::testing::TestWithParam<BadLine> {};

TEST_P(TraceLineRefused, IsNoCall) {
    EXPECT_FALSE(ParseTraceLine(GetParam().line)) << GetParam().line;
    // The good line after the bad one shows that a refusal costs one line and not the rest of the
    // trace.
    const auto trace = ParseLibraryTrace(GetParam().line + "\n" + kWhole);
    EXPECT_EQ(trace.skipped, 1u);
    EXPECT_EQ(trace.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lines, TraceLineRefused, ::testing::ValuesIn(kBadLines),
                         morvane::test::ByName());

TEST(TraceLine, UnknownFieldsAreIgnored) {
    // The nested object, array and null make the reader step over a whole value of unknown shape,
    // while the reply added below does the same inside a look.
    const std::string line =
        Replaced(kWhole, "\"pid\":", "\"later\":{\"a\":[1,{\"b\":null}]},\"pid\":");
    const auto read =
        ParseTraceLine(Replaced(line, "\"status\":true", "\"status\":true,\"reply\":\"x\""));
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == Plain());
}

// Another writer may escape what JsonString writes as it is.
TEST(TraceLine, EscapesOfAnotherWriterReadAsTheirCharacters) {
    // A low surrogate stands for a raw byte only when alone: udcff gives 0xFF, but d800 followed
    // by dc80 is a pair and gives U+10080, the bytes F0 90 82 80.
    const auto read = ParseTraceLine(
        Replaced(kWhole, "\"command\":\"FileLoad,004,/x.lst\"",
                 "\"command\":\"A\\ufdd0\\u00e9\\ud83d\\ude00\\ud800\\udc80\\udcff\\u0041\\/\""));
    ASSERT_TRUE(read);
    // The literal is split after FF because a hex escape takes in every hex digit that follows,
    // and the A would become part of it.
    EXPECT_EQ(read->command,
              "A\xEF\xB7\x90\xC3\xA9\xF0\x9F\x98\x80\xF0\x90\x82\x80\xFF"
              "A/");
}

TEST(LibraryTrace, ALineCutByAFullDiskKeepsTheLineAppendedAfterIt) {
    TracedCall second = Plain();
    second.pid = 7;
    // The 40 characters end inside the thread number, and the next record starts on the same line.
    // That record is still recovered, the cut piece counts as one skip and the words that are not
    // JSON as the other; the blank lines count as none.
    const std::string text = kWhole + "\n\r\n" + kWhole.substr(0, 40) + FormatTraceLine(second) +
                             "not json\n" + kWhole.substr(0, kWhole.size() - 1);  // no line end
    const auto trace = ParseLibraryTrace(text);
    ASSERT_EQ(trace.calls.size(), 3u);
    EXPECT_EQ(trace.calls[0].pid, 4242);
    EXPECT_EQ(trace.calls[1].pid, 7);
    EXPECT_EQ(trace.calls[2].pid, 4242);
    EXPECT_EQ(trace.skipped, 2u);
}

TEST(TracedLooks, RunsOfTheSameLookAreOneEntry) {
    std::vector<TracedLook> looks;
    std::int64_t dropped = 0;
    for (int i = 0; i < 3; ++i) {
        morvane::AddTracedLook(looks, dropped, 200 * i, false, true);
    }
    morvane::AddTracedLook(looks, dropped, 600, false, false);
    morvane::AddTracedLook(looks, dropped, 800, false, false);
    // Busy is unchanged, but an unset status differs from an absent one, so this look starts an
    // entry of its own.
    morvane::AddTracedLook(looks, dropped, 1000, std::nullopt, false);
    const std::vector<TracedLook> expected = {TracedLook{0, 400, 3, false, true},
                                              TracedLook{600, 800, 2, false, false},
                                              TracedLook{1000, 1000, 1, std::nullopt, false}};
    EXPECT_TRUE(looks == expected);
    EXPECT_EQ(dropped, 0);
}

TEST(TracedLooks, ADayOfChangingLooksKeepsTheFirstAndTheLatest) {
    std::vector<TracedLook> looks;
    looks.reserve(morvane::kTracedLookEntries);
    // The address of the storage is kept to show any reallocation, which would move it.
    const auto* storage = looks.data();
    std::int64_t dropped = 0;
    constexpr std::int64_t kLooks = 432000;  // a day of looks, each unlike the one before
    for (std::int64_t i = 0; i < kLooks; ++i) {
        // Busy flips at each look, so no two neighbours merge and the limit on entries is put to
        // work.
        morvane::AddTracedLook(looks, dropped, 200 * i, false, i % 2 == 0);
    }
    EXPECT_EQ(looks.data(), storage) << "nothing allocated once reserved";
    ASSERT_EQ(looks.size(), morvane::kTracedLookEntries);
    EXPECT_EQ(dropped, kLooks - static_cast<std::int64_t>(morvane::kTracedLookEntries));
    EXPECT_EQ(looks[morvane::kTracedLookHead - 1].ms,
              200 * static_cast<std::int64_t>(morvane::kTracedLookHead - 1));
    EXPECT_EQ(looks.back().ms, 200 * (kLooks - 1));
    // The entries after the head hold the latest looks, so the first of them is as many looks from
    // the end as there are places behind the head.
    EXPECT_EQ(looks[morvane::kTracedLookHead].ms,
              200 * (kLooks - static_cast<std::int64_t>(morvane::kTracedLookEntries -
                                                        morvane::kTracedLookHead)));
}

}  // namespace

namespace {

TEST(TracedCallLines, TellEachLookOnTheCallersClock) {
    TracedCall call = Plain();
    call.function = "QorSLIMbusMVOpen";
    call.command = "Open,001";
    call.openLooks = {TracedLook{1000, 1200, 2, std::nullopt, true},
                      TracedLook{1400, 1400, 1, std::nullopt, false}};
    call.writtenMs = 1401;
    // Filled directly and not through AddTracedLook, which would merge these equal looks into one
    // entry.
    call.looks.assign(morvane::kTracedLookHead, TracedLook{1601, 1601, 1, false, true});
    call.looks.push_back(TracedLook{90000, 91000, 6, false, false});
    call.looksDropped = 40;
    call.statusRead = StatusRead::Failed;
    call.result = -4;
    call.returnedMs = 91001;
    const auto lines = morvane::TracedCallLines(call, 1000);
    // Two entries of Open's looks, the command, the looks of the head, the note on those left out,
    // the last run and the return.
    ASSERT_EQ(lines.size(), 2 + 1 + morvane::kTracedLookHead + 1 + 1 + 1);
    EXPECT_EQ(lines[0], "+0.000 s  Open's looks 1 to 2 (to +0.200 s): busy present");
    EXPECT_EQ(lines[1], "+0.400 s  Open's look 3: busy absent");
    EXPECT_EQ(lines[2], "+0.401 s  wrote the command \"Open,001\"");
    EXPECT_EQ(lines[3], "+0.601 s  look 1: status absent, busy present");
    EXPECT_EQ(lines[3 + morvane::kTracedLookHead], "40 looks left out of the trace");
    // Numbering counts looks, not entries, and includes those left out: a head of 32 and 40
    // dropped make 72, so the run of six is 73 to 78.
    EXPECT_EQ(lines[4 + morvane::kTracedLookHead],
              "+89.000 s  looks 73 to 78 (to +90.000 s): status absent, busy absent");
    EXPECT_EQ(lines.back(), "+90.001 s  returned -4: the status file could not be read");
}

}  // namespace
