// SPDX-License-Identifier: MIT
#include "morvane/scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "param_name.h"

namespace {

using morvane::hostsim::ParseRule;
using morvane::hostsim::ParseScenario;
using morvane::hostsim::Scenario;

// The error field is a fragment looked for inside the reason, not the whole message, so the
// wording around it may change without touching the case.
struct BadRule {
    const char* name;
    friend void PrintTo(const BadRule& b, std::ostream* out) { *out << b.name; }
    // A std::string and not a C string, because one case carries a zero byte inside its line.
    std::string line;
    const char* error;
};

class ScenarioRuleRefused : public ::testing::TestWithParam<BadRule> {};

// A refusal has two halves: no rule comes back, and the reason names what was wrong. The whole
// reason is printed when the fragment is not in it.
TEST_P(ScenarioRuleRefused, WithAReason) {
    const auto parsed = ParseRule(GetParam().line);
    EXPECT_FALSE(parsed.rule);
    EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

// The two cases with control characters give the literal's length, 16 and 14. Without it the first
// would end at its zero byte and lose everything after "Op\ren". A change to either text must
// change its count too.
INSTANTIATE_TEST_SUITE_P(
    Scenario, ScenarioRuleRefused,
    ::testing::Values(
        BadRule{"NoAction", "Open times=2", "no action"},
        BadRule{"UnknownWord", "Open explode", "explode"},
        BadRule{"ZeroTimes", "Open times=0 result=1", "times=0"},
        BadRule{"LettersForAResult", "Open result=abc", "result=abc"},
        BadRule{"NeverAnswerWithResult", "* never-answer result=3", "never answers"},
        BadRule{"ResultAndRaw", "* result=1 raw-status=2", "exclude"},
        BadRule{"HugeDelay", "* delay-ms=99999999999",
                "delay-ms takes a whole number from 0 to 86400000"},
        BadRule{"HugeLinger", "* linger-looks=100001", "from 0 to 100000"},
        // The last value would silently win.
        BadRule{"RepeatedKey", "Open result=1 result=2", "\"result\" is given twice"},
        // Rules that could never match a command the library sends.
        BadRule{"CsvImportHasNoWord", "FileCSVImport result=-1",
                "travels as FileAppend: match its number, 007"},
        BadRule{"WrongCase", "open result=-2", "did you mean \"Open\"?"},
        BadRule{"Typo", "Opne result=-2", "did you mean \"Open\"?"},
        BadRule{"NoSuchCommand", "Launch result=1", "\"Launch\" is no command word"},
        BadRule{"TwoDigitNumber", "07 result=1", "is no command word"},
        BadRule{"NoSuchNumber", "999 result=3", "no command has the number 999"},
        BadRule{"NumberPastTheLast", "040 result=3", "(001 to 009)"},
        BadRule{"NumberZero", "000 result=3", "no command has the number 000"},
        BadRule{"ExactOfAnotherCommand", "Open exact=Close,002 result=5",
                "which MATCH \"Open\" never matches"},
        BadRule{"ExactOfAnotherNumber", "006 exact=FileAppend,007,a,1 result=5", "never matches"},
        BadRule{"ControlCharactersShownEscaped", std::string("Op\ren\0x result=1", 16),
                "\"Op\\x0Den\\x00x\""},
        BadRule{"ControlCharacterInAnAction", std::string("Open res\rult=1", 14),
                "\"res\\x0Dult=1\""},
        // Busy periods: in order, each ending after it begins, the only ones.
        BadRule{"BusyPeriodUnread", "* busy-periods=0-x result=1",
                "cannot read the busy period \"0-x\""},
        BadRule{"BusyPeriodWithoutItsEnd", "* busy-periods=0-100,200 result=1",
                "cannot read the busy period \"200\""},
        BadRule{"NoBusyPeriod", "* busy-periods= result=1", "FROM-UNTIL"},
        BadRule{"BusyPeriodBackwards", "* busy-periods=300-100 result=1",
                "\"300-100\" ends before it begins"},
        BadRule{"BusyPeriodsOverlap", "* busy-periods=0-300,300-400 result=1",
                "\"300-400\" begins before the one before it has ended"},
        BadRule{"TooManyBusyPeriods",
                [] {
                    // The line starts with the period 0-1 and the loop adds 2-3, 4-5 and so on up
                    // to 2000-2001, which makes 1001 periods, one over the limit. Each begins
                    // after the one before has ended, so the count alone is at fault and not the
                    // order.
                    std::string line = "* never-answer busy-periods=0-1";
                    for (int i = 1; i <= 1000; ++i) {
                        line += "," + std::to_string(2 * i) + "-" + std::to_string(2 * i + 1);
                    }
                    return line;
                }(),
                "at most 1000 periods"},
        BadRule{"BusyPeriodsAndLinger", "* busy-periods=0-100 linger-ms=5 result=1",
                "cannot hold it besides"},
        BadRule{"BusyPeriodsAndBusyForever", "* busy-periods=0-100 busy-forever",
                "cannot hold it besides"},
        BadRule{"BusyPeriodsNeverAnsweredAfterADelay",
                "* never-answer delay-ms=5 busy-periods=0-100", "delay-ms= has nothing to time"}),
    morvane::test::ByName());

// The first rule's line ends in CR LF, and its CR must not become part of the word "execute". The
// comment and the blank line before it yield no rule, so three rules remain.
TEST(Scenario, ReadsEveryActionAndKeepsARawStatusWhole) {
    const auto parsed = ParseScenario(
        "# comment\n\nFileLoad path=*.lst times=2 delay-ms=3000 linger-looks=4 execute\r\n"
        "007 raw-status=  -7 and a message\n"
        "Close never-answer busy-periods=0-100,1700-1900\n");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(parsed.rules.size(), 3u);
    EXPECT_EQ(parsed.rules[0].match, "FileLoad");
    EXPECT_EQ(parsed.rules[0].path, std::optional<std::string>("*.lst"));
    EXPECT_EQ(parsed.rules[0].timesLeft, std::optional<int>(2));
    EXPECT_EQ(parsed.rules[0].delay.count(), 3000);
    EXPECT_EQ(parsed.rules[0].lingerLooks, 4);
    // A raw status takes the rest of its line as it stands: the two leading blanks stay, and the
    // blanks inside do not begin new actions.
    EXPECT_EQ(parsed.rules[1].rawStatus, std::optional<std::string>("  -7 and a message"));
    using ms = std::chrono::milliseconds;
    EXPECT_EQ(parsed.rules[2].busyPeriods,
              (std::vector<morvane::hostsim::BusyPeriod>{{ms(0), ms(100)}, {ms(1700), ms(1900)}}));
    const auto bad = ParseScenario("Open result=1\nOpen bogus\n");
    EXPECT_EQ(bad.errorLine, 2);
    EXPECT_TRUE(bad.rules.empty());
}

// A rule behind an unlimited one that takes every command it would match is never reached.
TEST(Scenario, ARuleThatCanNeverBeReachedIsRefusedNamingBothLines) {
    for (const char* text : {"Open result=1\n# x\nOpen result=2\n", "* execute\n\nOpen result=2\n",
                             "FileAppend result=1\n\n007 result=2\n"}) {
        SCOPED_TRACE(text);
        const auto shadowed = ParseScenario(text);
        EXPECT_EQ(shadowed.errorLine, 3);
        EXPECT_NE(shadowed.error.find("the rule on line 1"), std::string::npos) << shadowed.error;
    }
    // Limited, or narrowed by path= or exact=: the later rule is still reached.
    for (const char* text : {"Open times=1 result=1\nOpen result=2\n",
                             "FileLoad path=*.lst result=1\nFileLoad result=2\n",
                             "007 result=1\nFileAppend result=2\n"}) {
        // In the last pair the number 007 is the narrower match: a FileAppend with number 006
        // passes the first rule by and reaches the second.
        SCOPED_TRACE(text);
        EXPECT_TRUE(ParseScenario(text).error.empty()) << ParseScenario(text).error;
    }
}

// The order of the calls matters, as Apply changes the scenario: a rule with times=1 is gone after
// its first match, while the unlimited ones stay.
TEST(Scenario, RulesAreTriedInOrderAndUsedUp) {
    Scenario scenario(ParseScenario("Open times=1 result=-2\n"
                                    "004 path=*.lst result=5\n"
                                    "FileAppend result=7\n")
                          .rules);
    // This takes the single use of the only Open rule, so the same command finds nothing on the
    // next line and the size falls from 3 to 2.
    EXPECT_EQ(scenario.Apply("Open", "001", "")->result, -2);
    EXPECT_FALSE(scenario.Apply("Open", "001", "")) << "used up";
    EXPECT_EQ(scenario.size(), 2u) << "a used-up rule goes";
    EXPECT_EQ(scenario.Apply("FileLoad", "004", "C:\\a.lst")->result, 5);
    EXPECT_FALSE(scenario.Apply("FileLoad", "004", "C:\\a.csv")) << "path does not match";
    // The CSV import travels as FileAppend with number 007: the word matches both.
    EXPECT_EQ(scenario.Apply("FileAppend", "007", "c.csv")->result, 7);
    // The new rule matches any command and now stands before the FileAppend rule, which is still
    // there and would have answered 7.
    scenario.AddFirst(*ParseRule("* result=1").rule);
    EXPECT_EQ(scenario.Apply("FileAppend", "006", "a.lst")->result, 1) << "added first";
}

// A recorded rule names the whole command text, its blanks and percent signs escaped.
TEST(Scenario, AnExactRuleMatchesOnlyItsWholeCommandText) {
    Scenario scenario(ParseScenario("FileLoad exact=FileLoad,004,C:\\%20my%25\\a.lst times=1 "
                                    "linger-ms=150 result=3\n")
                          .rules);
    const std::string text = "FileLoad,004,C:\\ my%\\a.lst";
    // The miss comes first: it must not spend the rule's one use, or the matching call below would
    // find nothing.
    EXPECT_FALSE(
        scenario.Apply("FileLoad", "004", "C:\\ my%\\b.lst", "FileLoad,004,C:\\ my%\\b.lst"));
    const auto rule = scenario.Apply("FileLoad", "004", "C:\\ my%\\a.lst", text);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->result, 3);
    EXPECT_EQ(rule->linger.count(), 150);
    // "%2" lacks the second digit of its escape.
    EXPECT_FALSE(ParseRule("Open exact=Open%2 result=1").rule) << "a cut escape is refused";
}

// Every line a recording holds ends in a line end: one whose last line has none was cut short,
// and its last rule may read as another ("delay-ms=97" as "delay-ms=9").
TEST(Scenario, ARecordingCutShortIsRefusedAtItsLastLine) {
    const std::string recording = std::string(morvane::hostsim::kRecordingHeader) +
                                  "Open exact=Open,001 times=1 result=0\n"
                                  "FileLoad exact=FileLoad,004,a times=1 delay-ms=97 result=4\n";
    EXPECT_TRUE(ParseScenario(recording).error.empty());
    const auto cut = ParseScenario(recording.substr(0, recording.size() - 12));
    EXPECT_EQ(cut.errorLine, 4);
    EXPECT_NE(cut.error.find("cut short"), std::string::npos) << cut.error;
    EXPECT_TRUE(cut.rules.empty());
    // A scenario written by hand may leave the line end off its last line.
    const auto byHand = ParseScenario("Open result=0\nClose result=0");
    EXPECT_TRUE(byHand.error.empty()) << byHand.error;
    EXPECT_EQ(byHand.rules.size(), 2u);
}

// The formatter writes what the parser reads back as the same rule.
TEST(Scenario, EveryRuleFormatsToALineThatParsesBackTheSame) {
    // The formatted text is compared with the line itself, so each line here must be spelled the
    // way the formatter writes it, with the same order of actions and the same escapes. A raw
    // status has to come last, since it takes all that follows it.
    for (const char* line :
         {"Open execute", "* times=3 never-answer", "007 path=*.csv busy-forever",
          "FileLoad exact=FileLoad,004,C:\\%20a%25.lst times=1 delay-ms=1500 linger-ms=20 "
          "result=-7",
          "Close linger-looks=12 remove-status-ms=5 raw-status=  12 and more",
          "GetSWVersion delay-ms=86400000 result=66051",
          "GetSWVersion never-answer busy-periods=0-100,1700-1900",
          "Open times=1 delay-ms=50 remove-status-ms=200 busy-periods=0-250,400-86400000 "
          "result=5"}) {
        SCOPED_TRACE(line);
        const auto parsed = ParseRule(line);
        ASSERT_TRUE(parsed.rule) << parsed.error;
        const std::string formatted = morvane::hostsim::FormatRule(*parsed.rule);
        EXPECT_EQ(formatted, line);
        const auto again = ParseRule(formatted);
        ASSERT_TRUE(again.rule) << again.error;
        // Compares the rules themselves and not their text, so that a value changed by the trip
        // through the formatter shows up.
        EXPECT_TRUE(morvane::hostsim::SameRule(*parsed.rule, *again.rule));
    }
}

// A scenario may be 64 MiB, and one line all of it: its refusal still fits a line, and comes at
// once (no edit distance of a huge word).
TEST(Scenario, AHugeLineIsRefusedInALineOfReadableSize) {
    // 1 << 20 is 1048576, and the digits "10" looked for below are the first two of that number.
    // The huge part stands in turn as the command word, as an action, inside exact=, as zero
    // bytes, and as an unknown key.
    const std::string huge(1 << 20, 'x');
    for (const std::string& line :
         {huge + " result=1", "Open " + huge, "Open exact=Close,002," + huge + " result=1",
          std::string(1 << 20, '\0'), "Open result=1 " + huge + "=3"}) {
        const auto parsed = ParseScenario(line);
        EXPECT_EQ(parsed.errorLine, 1);
        // The bound is on the message, not the input: quoting a word of a million characters in
        // full would break it. Even the failure output is cut to 400 characters.
        EXPECT_LT(parsed.error.size(), 400u) << parsed.error.substr(0, 400);
        EXPECT_NE(parsed.error.find("... (10"), std::string::npos) << parsed.error.substr(0, 400);
    }
}

// A recording says in its header that it is replayed strictly; one written before strict
// replays were made, and a scenario written by hand, are not. Each rule keeps its line and the
// comment right above it.
TEST(Scenario, AHeaderSaysWhetherTheReplayIsStrict) {
    const std::string rules =
        "# why: the library gave up\nOpen exact=Open,001 times=1 result=0\n\n# stray\n\n"
        "Close exact=Close,002 times=1 result=0\n";
    const auto recorded = ParseScenario(morvane::hostsim::kRecordingHeader + rules);
    ASSERT_TRUE(recorded.error.empty()) << recorded.error;
    EXPECT_TRUE(recorded.recording);
    EXPECT_TRUE(recorded.strict);
    // Guards the indexing of rules below.
    ASSERT_EQ(recorded.rules.size(), 2u);
    EXPECT_EQ(recorded.rules[0].line, 4);
    EXPECT_EQ(recorded.rules[1].line, 8);
    EXPECT_EQ(recorded.notes, (std::vector<std::string>{"# why: the library gave up\n", ""}));
    // These two comment lines mark a recording just as the current header does, but do not ask for
    // a strict replay.
    const auto older = ParseScenario(
        "# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
        "# Replay: morvane-hostsim --scenario THIS_FILE\n" +
        rules);
    EXPECT_TRUE(older.recording);
    EXPECT_FALSE(older.strict);
    EXPECT_EQ(older.notes[0], "# why: the library gave up\n") << "the header is no note";
    // "# mine" stands directly above the other comment with no blank line between, so both lines
    // together make the note of the first rule.
    const auto byHand = ParseScenario("# mine\n" + rules);
    EXPECT_FALSE(byHand.recording || byHand.strict);
    EXPECT_EQ(byHand.notes[0], "# mine\n# why: the library gave up\n");
}

// A rule behind one that takes all its commands is found by its MATCH, however many rules come
// before (make bench times the reading of a day's recording).
TEST(Scenario, ALongRecordingIsReadWholeAndItsShadowedRuleFound) {
    // Each rule's exact text holds its own number and may be used once, so none of the 20000
    // shadows another and all must be kept.
    std::string text = morvane::hostsim::kRecordingHeader;
    constexpr int kRules = 20000;
    for (int i = 0; i < kRules; ++i) {
        text += "FileLoad exact=FileLoad,004,C:\\mva\\Scripts\\" + std::to_string(i) +
                ".lst times=1 delay-ms=3 result=4\n";
    }
    const auto read = ParseScenario(text + "FileSave result=-3\n");
    ASSERT_TRUE(read.error.empty()) << read.error;
    EXPECT_EQ(read.rules.size(), static_cast<std::size_t>(kRules) + 1);
    EXPECT_EQ(read.rules.back().line, kRules + 3);
    const auto shadowed = ParseScenario(text + "FileAppend result=1\n007 result=2\n");
    EXPECT_EQ(shadowed.errorLine, kRules + 4);
    EXPECT_NE(shadowed.error.find("the rule on line " + std::to_string(kRules + 3)),
              std::string::npos)
        << shadowed.error;
}

// A replay in order takes its rules from the front; what no rule takes is explained by the
// rule it came nearest to, and the rules never used are told.
TEST(Scenario, AMissNamesTheNearestRuleAndUnusedRulesAreTold) {
    Scenario scenario(ParseScenario("Open exact=Open,001 times=1 result=0\n"
                                    "GetSWVersion exact=GetSWVersion,003,ack times=1 result=6\n"
                                    "Close exact=Close,002 times=1 result=0\n")
                          .rules);
    ASSERT_TRUE(scenario.Apply("Open", "001", "", "Open,001"));
    EXPECT_FALSE(scenario.Apply("Open", "001", "", "Open,001")) << "used up";
    // The used-up rule is remembered although Apply no longer finds it, so a repeated command is
    // told apart from one that was never expected.
    const auto repeat = scenario.Missed("Open", "001", "", "Open,001");
    EXPECT_TRUE(repeat.usedUp);
    ASSERT_TRUE(repeat.nearest);
    EXPECT_EQ(repeat.nearest->line, 1);

    // The command lacks the ",ack" that the rule's exact text ends in, so the word matches but the
    // rule does not.
    EXPECT_FALSE(scenario.Apply("GetSWVersion", "003", "", "GetSWVersion,003"));
    const auto version = scenario.Missed("GetSWVersion", "003", "", "GetSWVersion,003");
    EXPECT_FALSE(version.usedUp);
    ASSERT_TRUE(version.nearest);
    EXPECT_EQ(version.nearest->line, 2) << "the next rule of its command word";
    const auto other = scenario.Missed("FileClearAll", "009", "", "FileClearAll,009");
    ASSERT_TRUE(other.nearest);
    EXPECT_EQ(other.nearest->line, 2) << "the next rule of all";

    std::vector<int> unused;
    for (const auto& rule : scenario.NeverUsed()) {
        unused.push_back(rule.line);
    }
    EXPECT_EQ(unused, (std::vector<int>{2, 3}));
    EXPECT_EQ(scenario.size(), 2u);
    // A scenario without rules has no nearest one to name, so nearest must be tested before it is
    // read.
    EXPECT_FALSE(Scenario().Missed("Open", "001", "", "Open,001").nearest);
}

// With repeats allowed, a command that only used-up rules match takes the first of them again.
TEST(Scenario, RepeatsAllowedReplayAUsedUpRuleAgain) {
    // Both rules match the same text and differ in their result, which shows which of them
    // answered.
    Scenario scenario(ParseScenario("Open exact=Open,001 times=1 result=0\n"
                                    "Open exact=Open,001 times=1 result=-2\n")
                          .rules);
    scenario.AllowRepeats(true);
    std::vector<int> results;
    for (int i = 0; i < 4; ++i) {
        const auto rule = scenario.Apply("Open", "001", "", "Open,001");
        // Stops the test before the result of a missing rule is read.
        ASSERT_TRUE(rule);
        results.push_back(*rule->result);
    }
    // The first two calls use up the rules in order, giving 0 and -2. From then on the first rule
    // answers each time: the replay does not go round through both again.
    EXPECT_EQ(results, (std::vector<int>{0, -2, 0, 0}));
    // Allowing repeats does not loosen the match: a command that no rule ever matched still gets
    // none.
    EXPECT_FALSE(scenario.Apply("Close", "002", "", "Close,002"));
}

// A star takes any run of characters, the empty one and backslashes included, while a question
// mark takes exactly one. The pattern must cover the whole text, so "*.lst" fails on "a.lst.bak".
TEST(Scenario, GlobsMatchRunsAndSingleCharacters) {
    using morvane::hostsim::GlobMatch;
    EXPECT_TRUE(GlobMatch("*.lst", "C:\\mva\\a.lst"));
    EXPECT_TRUE(GlobMatch("C:\\mva\\?.lst", "C:\\mva\\a.lst"));
    EXPECT_TRUE(GlobMatch("*", ""));
    EXPECT_FALSE(GlobMatch("*.lst", "a.lst.bak"));
    EXPECT_FALSE(GlobMatch("?", ""));
}

}  // namespace
