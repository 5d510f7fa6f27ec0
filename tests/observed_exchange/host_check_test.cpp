// SPDX-License-Identifier: MIT
// check-host's judgement as pure logic: each rule on exchanges made by hand, and which watched
// exchanges it sends again.
#include "morvane/host_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "param_name.h"

namespace {

using morvane::CommandId;
using morvane::Finding;
using morvane::kMissingLoad;
using morvane::ObservedExchange;
using morvane::SentCommand;
using morvane::SentExchange;

// An exchange whose command went out at 1000 ms and that the library ended with `result`.
SentExchange Sent(SentCommand kind, std::optional<int> result,
                  const std::function<void(ObservedExchange&)>& shape) {
    SentExchange s;
    s.kind = kind;
    s.label = morvane::LabelOf(kind);
    s.result = result;
    ObservedExchange e;
    e.commandMs = 1000;
    e.seenUntilMs = 6000;
    shape(e);
    morvane::ConcludeMade(e);
    s.seen = e;
    return s;
}

// A status `line` readable from +at ms until the library removed it at +gone, with the command.
auto Status(const std::string& line, long long at, long long gone = 400) {
    return [=](ObservedExchange& e) {
        e.statusLine = line;
        e.statusMs = 1000 + at;
        e.statusGoneMs = e.commandGoneMs = 1000 + gone;
    };
}

// A status whose opening bytes are `text`, from +at ms until the library removed it at +400.
auto StatusBytes(const std::string& text, long long at) {
    return [=](ObservedExchange& e) {
        Status(morvane::StatusLineRead(text), at)(e);
        e.statusText = text;
    };
}

// A busy file from +from to +to ms (never gone when `to` < 0), then a status "0" at +status.
auto Busy(long long from, long long to, long long status) {
    return [=](ObservedExchange& e) {
        e.busyMs = 1000 + from;
        if (to >= 0) {
            e.busyGoneMs = 1000 + to;
        }
        e.statusLine = "0";
        e.statusMs = 1000 + status;
        e.statusGoneMs = e.commandGoneMs = 1000 + std::max(status, to) + 200;
    };
}

struct RuleCase {
    const char* name;
    friend void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }
    const char* rule;
    SentExchange exchange;
    Finding::Kind expected;
};

class EachRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EachRule, JudgesTheExchangeByItsLimit) {
    const RuleCase& c = GetParam();
    const morvane::HostRule* rule = nullptr;
    for (const auto& r : morvane::kHostRules) {
        rule = std::string(r.name) == c.rule ? &r : rule;
    }
    ASSERT_NE(rule, nullptr) << c.rule;
    const Finding finding = rule->judge(c.exchange);
    EXPECT_EQ(static_cast<int>(finding.kind), static_cast<int>(c.expected)) << finding.evidence;
    if (c.expected == Finding::Kind::Fail) {
        EXPECT_NE(finding.evidence.find(c.exchange.label), std::string::npos)
            << "a failure names its exchange: " << finding.evidence;
    }
}

using K = Finding::Kind;
const auto kOpen = SentCommand{CommandId::Open};
const auto kVersion = SentCommand{CommandId::GetSWVersion};
const auto kNone = [](ObservedExchange&) {};

SentExchange LateAnswer() {
    SentExchange s = Sent(kVersion, 0, Status("0", 100));
    s.answerNotJudged = "may carry the late answer of Open";
    return s;
}
SentExchange Written(SentCommand kind, int result, bool written) {
    SentExchange s = Sent(kind, result, Status(std::to_string(result), 200));
    s.fileWritten = written;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    CheckHost, EachRule,
    ::testing::Values(
        RuleCase{"AnswersAtTheLimit", "answers-in-time", Sent(kOpen, 0, Busy(2000, 2100, 2100)),
                 K::Pass},
        RuleCase{"AnswersPastTheLimit", "answers-in-time", Sent(kOpen, -4, Busy(2001, 2100, 2100)),
                 K::Fail},
        RuleCase{"AnswersNever", "answers-in-time", Sent(kOpen, -4, kNone), K::Fail},
        RuleCase{"AnswersStillUnderWay", "answers-in-time", Sent(kOpen, std::nullopt, kNone),
                 K::NotJudged},
        RuleCase{"BusyUntilTheStatus", "busy-while-working", Sent(kOpen, 0, Busy(10, 500, 500)),
                 K::Pass},
        RuleCase{"BusyGoneJustBeforeTheStatus", "busy-while-working",
                 Sent(kOpen, 0, Busy(10, 499, 500)), K::Fail},
        RuleCase{"BusyGoneWithoutAStatus", "busy-while-working",
                 Sent(kOpen, -4,
                      [](ObservedExchange& e) {
                          e.busyMs = 1010;
                          e.busyGoneMs = 1300;
                      }),
                 K::Fail},
        RuleCase{"BusyMadeOnlyAfterTheStatus", "busy-while-working",
                 Sent(kOpen, 0,
                      [](ObservedExchange& e) {
                          Status("0", 100, 600)(e);
                          e.busyMs = 1150;
                          e.busyGoneMs = 1300;
                      }),
                 K::Fail},
        RuleCase{"NoBusyToJudgeWhileWorking", "busy-while-working",
                 Sent(kOpen, 0, Status("0", 200)), K::NotJudged},
        RuleCase{"BusyDroppedAtTheLimit", "busy-dropped-in-time",
                 Sent(kOpen, 0, Busy(10, 2500, 500)), K::Pass},
        RuleCase{"BusyDroppedPastTheLimit", "busy-dropped-in-time",
                 Sent(kOpen, -6, Busy(10, 2501, 500)), K::Fail},
        RuleCase{"BusyNeverDropped", "busy-dropped-in-time", Sent(kOpen, -6, Busy(10, -1, 500)),
                 K::Fail},
        RuleCase{"NoBusyToDrop", "busy-dropped-in-time", Sent(kOpen, 0, Status("0", 200)),
                 K::NotJudged},
        RuleCase{"NumberInTheLastCharacterRead", "status-format",
                 Sent(kOpen, 0, Status(std::string(126, ' ') + "0", 200)), K::Pass},
        RuleCase{"NumberOneCharacterPastWhatIsRead", "status-format",
                 Sent(kOpen, -4, Status(std::string(127, ' ') + "0", 200)), K::Fail},
        RuleCase{"NoStatusToFormat", "status-format", Sent(kOpen, -4, kNone), K::NotJudged},
        RuleCase{"Utf16Status", "status-format",
                 Sent(kVersion, 6,
                      StatusBytes(std::string("6\0"
                                              "6\0"
                                              "0\0"
                                              "5\0"
                                              "1\0",
                                              10),
                                  100)),
                 K::Fail},
        RuleCase{"ByteOrderMark", "status-format",
                 Sent(kOpen, -4,
                      StatusBytes("\xEF\xBB\xBF"
                                  "0\n",
                                  100)),
                 K::Fail},
        RuleCase{"WordsAfterTheNumber", "status-format",
                 Sent(kOpen, 12, StatusBytes("12 OK\n", 100)), K::Fail},
        RuleCase{"BlanksAfterTheNumber", "status-format",
                 Sent(kOpen, 12, StatusBytes(" +12 \t\r\nmore\n", 100)), K::Pass},
        RuleCase{"RemovalsLeftToTheLibrary", "leaves-removal", Sent(kOpen, 0, Status("0", 200)),
                 K::Pass},
        // The library read no number in its 127 characters and removed the status itself.
        RuleCase{"LibrarysOwnRemovalOfAStatusWithoutANumber", "leaves-removal",
                 Sent(kOpen, -4, Status(std::string(130, ' ') + "0", 200)), K::Pass},
        RuleCase{"CommandRemovedJustBeforeTheStatus", "leaves-removal",
                 Sent(kOpen, 0,
                      [](ObservedExchange& e) {
                          Status("0", 200)(e);
                          e.commandGoneMs = 1199;
                      }),
                 K::Fail},
        RuleCase{"StatusRemovedBeforeTheLibraryReadIt", "leaves-removal",
                 Sent(kOpen, -4,
                      [](ObservedExchange& e) {
                          Status("0", 200, 220)(e);
                          e.commandGoneMs = 1402;  // the library's, after its read
                      }),
                 K::Fail},
        // However long the busy file lingered after the status, the library removed it.
        RuleCase{"LibrarysOwnRemovalAfterALongLinger", "leaves-removal",
                 Sent(kOpen, 0, Busy(10, 2100, 100)), K::Pass},
        RuleCase{"StatusGoneBetweenTwoLooks", "leaves-removal",
                 Sent(kOpen, -4, Status("0", 250, 350)), K::Fail},
        RuleCase{"NothingRemovedYetUnderWay", "leaves-removal", Sent(kOpen, std::nullopt, kNone),
                 K::NotJudged},
        RuleCase{"OpenAnswersTheLastNamedCode", "open-close-results",
                 Sent(kOpen, -7, Status("-7", 200)), K::Pass},
        RuleCase{"OpenAnswersAnUnnamedCode", "open-close-results",
                 Sent(kOpen, -8, Status("-8", 200)), K::Fail},
        // With no host the library makes up -4 itself: no evidence of what Open answers.
        RuleCase{"OpenTheLibraryGaveUpOn", "open-close-results", Sent(kOpen, -4, kNone),
                 K::NotJudged},
        RuleCase{"CloseBusyOutlivedIsTheLibrarys", "open-close-results",
                 Sent(SentCommand{CommandId::Close}, -6, Busy(10, -1, 500)), K::NotJudged},
        RuleCase{"VersionWithBit23", "version-packing",
                 Sent(kVersion, 0xFFFFFF, Status("16777215", 200)), K::Pass},
        RuleCase{"VersionWithBit24", "version-packing",
                 Sent(kVersion, 0x1000000, Status("16777216", 200)), K::Fail},
        RuleCase{"VersionThatMayBeALateAnswer", "version-packing", LateAnswer(), K::NotJudged},
        RuleCase{"SaveThatWroteItsFile", "file-command-results",
                 Written(SentCommand{CommandId::FileSave}, 0, true), K::Pass},
        RuleCase{"SaveThatWroteNoFile", "file-command-results",
                 Written(SentCommand{CommandId::FileSave}, 0, false), K::Fail},
        RuleCase{"MissingFileRefusedByName", "file-command-results",
                 Written(kMissingLoad, -1, true), K::Pass},
        RuleCase{"MissingFileLoaded", "file-command-results", Written(kMissingLoad, 0, true),
                 K::Fail},
        RuleCase{"SaveTheLibraryGaveUpOn", "file-command-results",
                 Sent(SentCommand{CommandId::FileSave}, -4, kNone), K::NotJudged}),
    morvane::test::ByName());

// A rule that fails names every exchange that failed it; an answer rule with no answer the host
// wrote is not judged, not passed.
TEST(CheckHost, AFailureNamesEveryExchangeAndMadeUpResultsPassNothing) {
    const std::vector<SentExchange> sent = {
        Sent(kOpen, 5, Status("5", 200)), Sent(SentCommand{CommandId::Close}, 9, Status("9", 200))};
    const auto verdicts = morvane::Judge(sent, false, {"open-close-results"});
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_FALSE(verdicts[0].pass);
    EXPECT_NE(verdicts[0].evidence.find("Open answered 5"), std::string::npos);
    EXPECT_NE(verdicts[0].evidence.find("Close answered 9"), std::string::npos);

    const std::vector<SentExchange> noHost = {Sent(kOpen, -4, kNone),
                                              Sent(SentCommand{CommandId::Close}, -4, kNone)};
    const auto none = morvane::Judge(noHost, false, {"open-close-results"});
    EXPECT_FALSE(none[0].checked) << none[0].evidence;
}

// A status the library reads otherwise than it stands says how, and what the library got.
TEST(CheckHost, AStatusReadOtherwiseSaysWhatTheLibraryGot) {
    const Finding utf16 = morvane::JudgeStatusFormat(Sent(kVersion, 6,
                                                          StatusBytes(std::string("6\0"
                                                                                  "6\0"
                                                                                  "0\0"
                                                                                  "5\0"
                                                                                  "1\0",
                                                                                  10),
                                                                      100)));
    EXPECT_NE(utf16.evidence.find("NUL byte"), std::string::npos) << utf16.evidence;
    EXPECT_NE(utf16.evidence.find("the library got 6"), std::string::npos) << utf16.evidence;
    const Finding mark = morvane::JudgeStatusFormat(Sent(kOpen, -4,
                                                         StatusBytes("\xEF\xBB\xBF"
                                                                     "0\n",
                                                                     100)));
    EXPECT_NE(mark.evidence.find("byte-order mark"), std::string::npos) << mark.evidence;
}

// Each rule's text writes out the library's constants it names, so that --list says what the
// library does.
TEST(CheckHost, RuleTextsWriteOutTheLibrarysWait) {
    for (const morvane::HostRule& rule : morvane::kHostRules) {
        const std::string text = morvane::RuleText(rule);
        EXPECT_EQ(text.find('{'), std::string::npos) << rule.name << ": " << text;
        if (std::string(rule.name) == "answers-in-time") {
            EXPECT_EQ(text, "busy or status file within ten looks (2 s) of the command file");
        } else if (std::string(rule.name) == "status-format") {
            EXPECT_NE(text.find("within the 127 characters the library reads"), std::string::npos)
                << text;
        }
    }
}

// A rule with nothing to judge is skipped with its reason, never passed.
TEST(CheckHost, NothingToJudgeIsSkippedNotPassed) {
    const std::vector<SentExchange> sent = {Sent(kOpen, -4, kNone),
                                            Sent(SentCommand{CommandId::Close}, -4, kNone)};
    for (const auto& v : morvane::Judge(sent, false, {})) {
        if (v.rule == "answers-in-time" || v.rule == "leaves-removal") {
            continue;  // judged on any exchange: no answer fails the first, nothing removed holds
        }
        EXPECT_FALSE(v.checked) << v.rule << ": " << v.evidence;
        EXPECT_FALSE(v.evidence.empty()) << v.rule;
    }
}

// A host that answers each command with the answer meant for the one before: named by a rule of
// its own, and none of its answers passes for its own command's.
TEST(CheckHost, NamesAHostThatAnswersLateByOne) {
    const std::vector<SentExchange> late = {
        Sent(kOpen, 0, Status("0", 100)), Sent(kVersion, 0, Status("0", 100)),
        Sent(SentCommand{CommandId::Close}, 66051, Status("66051", 100))};
    for (const auto& v : morvane::Judge(late, false, {})) {
        if (v.rule == "answers-own-command") {
            EXPECT_FALSE(v.pass) << v.evidence;
            EXPECT_NE(v.evidence.find("meant for the one before"), std::string::npos);
        } else if (v.rule == "version-packing" || v.rule == "open-close-results") {
            EXPECT_FALSE(v.checked) << v.rule << ": " << v.evidence;
        }
    }
    // With --allow-changes, the load of a missing file follows GetSWVersion and gets the version.
    const std::vector<SentExchange> lateWithChanges = {
        Sent(kOpen, 0, Status("0", 100)), Sent(kVersion, 0, Status("0", 100)),
        Sent(kMissingLoad, 66051, Status("66051", 100)),
        Sent(SentCommand{CommandId::FileSave}, -1, Status("-1", 100))};
    for (const auto& v : morvane::Judge(lateWithChanges, true, {})) {
        if (v.rule == "answers-own-command") {
            EXPECT_TRUE(v.checked && !v.pass) << v.evidence;
            EXPECT_NE(v.evidence.find("FileLoad of a missing file answered 66051"),
                      std::string::npos)
                << v.evidence;
        } else if (v.rule == "version-packing" || v.rule == "open-close-results" ||
                   v.rule == "file-command-results") {
            EXPECT_FALSE(v.checked) << v.rule << ": " << v.evidence;
        }
    }
    const std::vector<SentExchange> good = {
        Sent(kOpen, 0, Status("0", 100)), Sent(kVersion, 66051, Status("66051", 100)),
        Sent(SentCommand{CommandId::Close}, 0, Status("0", 100))};
    const auto verdicts = morvane::Judge(good, false, {"answers-own-command", "version-packing"});
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_TRUE(verdicts[0].checked && verdicts[0].pass) << verdicts[0].evidence;
    EXPECT_TRUE(verdicts[1].checked && verdicts[1].pass) << verdicts[1].evidence;
}

// After an exchange the host left unanswered, its late answer may still come.
TEST(CheckHost, TellsAnExchangeLeftUnansweredInTime) {
    EXPECT_TRUE(morvane::UnansweredInTime(Sent(kOpen, -4, kNone)));
    EXPECT_TRUE(morvane::UnansweredInTime(Sent(kOpen, -6, Busy(10, -1, 500))));
    EXPECT_FALSE(morvane::UnansweredInTime(Sent(kOpen, 0, Status("0", 200))));
    EXPECT_FALSE(morvane::UnansweredInTime(Sent(kOpen, -4, Status("-4", 200))))
        << "the host's own -4";
}

struct SeenCase {
    const char* name;
    friend void PrintTo(const SeenCase& c, std::ostream* out) { *out << c.name; }
    bool seen;
    bool incomplete;
    bool statusSeen;  // "0" read at 200 ms
    std::optional<int> result;
    bool sendAgain;
};

class SeenOnlyInPart : public ::testing::TestWithParam<SeenCase> {};

TEST_P(SeenOnlyInPart, WhenTheWatchMissedWhatTheLibraryRead) {
    const SeenCase& c = GetParam();
    SentExchange sent;
    sent.label = "Open";
    sent.result = c.result;
    if (c.seen) {
        ObservedExchange e;
        e.commandMs = 10;
        e.incomplete = c.incomplete;
        if (c.statusSeen) {
            e.statusMs = 200;
            e.statusLine = "0";
        }
        e.seenUntilMs = 3000;
        morvane::ConcludeMade(e);
        sent.seen = e;
    }
    EXPECT_EQ(morvane::SeenOnlyInPart(sent), c.sendAgain);
}

INSTANTIATE_TEST_SUITE_P(
    CheckHost, SeenOnlyInPart,
    ::testing::Values(SeenCase{"SeenWhole", true, false, true, 0, false},
                      SeenCase{"NotSeenAtAll", false, false, false, 0, true},
                      SeenCase{"StatusMissedWhileTheLibraryReadIt", true, true, false, 0, true},
                      // A host that removed its status at once: the library got no status either.
                      SeenCase{"StatusDroppedAtOnceByTheHost", true, true, false, -4, false},
                      // Only a watch that fell behind is doubted, whatever the host did.
                      SeenCase{"WholeWatchDisagreeing", true, false, false, 0, false},
                      SeenCase{"BlindButAgreeing", true, true, true, 0, false},
                      SeenCase{"CallThatNeverReturned", true, true, false, std::nullopt, false}),
    morvane::test::ByName());

}  // namespace

namespace {

using morvane::LibraryEnding;
using morvane::LibraryLook;

// The library's own account of a call, as its trace gives it: each look at `lookMs` after the
// command, what it saw, and its end.
SentExchange Traced(SentExchange s, const std::vector<LibraryLook>& looks, LibraryEnding ending,
                    std::optional<std::string> lineRead, long long endMs) {
    morvane::LibraryRun run;
    run.traced = true;
    run.result = *s.result;
    run.possibleResults = {*s.result};
    for (LibraryLook look : looks) {
        look.atMs += 1000;
        run.looks.push_back(look);
    }
    run.ending = ending;
    run.lineRead = std::move(lineRead);
    run.endMs = 1000 + endMs;
    s.seen->library = run;
    s.seen->callerResult = *s.result;
    return s;
}

std::vector<LibraryLook> NothingUntil(int looks, std::vector<LibraryLook> then = {}) {
    std::vector<LibraryLook> all;
    for (int i = 1; i <= looks; ++i) {
        all.push_back({i * 201LL, false, false});
    }
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

const SentCommand kOpenCall{CommandId::Open};

// The caller's own truth decides where the watch's clock and the library's looks disagree: a
// status the watch saw a millisecond after the tenth look was due, which the late tenth look
// found; a removal the watch saw with the library's own, which is no removal of the host's.
TEST(CheckHost, JudgesByTheLibrarysOwnLooksWhereItTracedThem) {
    const SentExchange read =
        Traced(Sent(kOpenCall, 7, Status("7", 2001, 2212)),
               NothingUntil(9, {{2010, true, std::nullopt}, {2211, std::nullopt, false}}),
               LibraryEnding::Read, "7\n", 2211);
    EXPECT_EQ(morvane::JudgeAnswersInTime(read).kind, Finding::Kind::Pass)
        << morvane::JudgeAnswersInTime(read).evidence;
    EXPECT_EQ(morvane::JudgeLeavesRemoval(read).kind, Finding::Kind::Pass)
        << morvane::JudgeLeavesRemoval(read).evidence;
    EXPECT_EQ(morvane::JudgeOpenCloseResults(read).evidence,
              "Open answered 7, not 0 or a code from -1 to -7");

    // Its looks found nothing: the status the watch put before the tenth look came after it.
    const SentExchange gaveUp =
        Traced(Sent(kOpenCall, -4, Status("7", 1999, 2600)), NothingUntil(10),
               LibraryEnding::NoStatus, std::nullopt, 2010);
    EXPECT_EQ(morvane::JudgeAnswersInTime(gaveUp).kind, Finding::Kind::Fail);

    // The host removed the status and the command after the look that saw it, before the read.
    const SentExchange removed = Traced(Sent(kOpenCall, -4, Status("5", 50, 250)),
                                        {{201, true, std::nullopt}, {402, std::nullopt, false}},
                                        LibraryEnding::Read, std::nullopt, 402);
    EXPECT_EQ(morvane::JudgeLeavesRemoval(removed).kind, Finding::Kind::Fail);
}

}  // namespace
