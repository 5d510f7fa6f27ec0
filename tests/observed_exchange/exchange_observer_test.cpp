// SPDX-License-Identifier: MIT
// The observer fed with the directory as it looks moment by moment.
#include "morvane/exchange_observer.h"
#include "morvane/exchange_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_name.h"

namespace {

using morvane::ExchangeObserver;
using morvane::FileView;
using morvane::ObservedExchange;
using morvane::Snapshot;

FileView File(const std::string& head, const std::string& stamp) {
    FileView view;
    view.present = view.regular = true;
    view.head = head;
    view.size = head.size();
    view.stamp = stamp;
    return view;
}

// A moment: which files stand there ("C", "B", "S", "R"), the command and status texts.
struct Moment {
    long long ms;
    std::string files;
    std::string command = "GetSWVersion,003";
    std::string status = "66051\nversion\n";
};

Snapshot At(const Moment& m) {
    Snapshot s;
    const auto has = [&](char c) { return m.files.find(c) != std::string::npos; };
    if (has('C')) {
        s.command = File(m.command, "c:" + m.command);
    }
    if (has('B')) {
        s.busy = File("", "b");
    }
    if (has('S')) {
        s.status = File(m.status, "s:" + m.status);
    }
    if (has('R')) {
        s.reply = File("version\n", "r");
    }
    if (has('F')) {  // a FIFO at the status path
        s.status.present = true;
    }
    return s;
}

struct ObserverCase {
    std::string name;
    std::vector<Moment> moments;
    int result;
    std::vector<long long> times;  // busy, busy gone, status, status gone (-1: never)
};

class Observer : public ::testing::TestWithParam<ObserverCase> {};

TEST_P(Observer, TellsTheExchangeAndItsResult) {
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    for (const Moment& m : GetParam().moments) {
        observer.Observe(m.ms, At(m), ended);
    }
    if (const auto last = observer.Finish()) {
        ended.push_back(*last);
    }
    ASSERT_EQ(ended.size(), 1u);
    const ObservedExchange& e = ended[0];
    EXPECT_EQ(e.command, "GetSWVersion,003");
    EXPECT_EQ(e.callerResult, GetParam().result);
    const auto ms = [](const std::optional<long long>& t) { return t ? *t : -1; };
    EXPECT_EQ((std::vector<long long>{ms(e.busyMs), ms(e.busyGoneMs), ms(e.statusMs),
                                      ms(e.statusGoneMs)}),
              GetParam().times);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, Observer,
    ::testing::Values(
        ObserverCase{"Answered",
                     {{10, "C"}, {12, "CB"}, {500, "CBSR"}, {502, "CSR"}, {812, "R"}},
                     66051,
                     {12, 502, 500, 812}},
        ObserverCase{"NeverAnswered", {{10, "C"}, {3000, "C"}}, -4, {-1, -1, -1, -1}},
        ObserverCase{"BusyOutlivesTheStatus",
                     {{10, "C"}, {12, "CB"}, {20, "CBS"}, {2600, "CBS"}},
                     -6,
                     {12, -1, 20, -1}},
        ObserverCase{"BusyGoneAtTenLooksStillCounts",
                     {{10, "C"}, {12, "CB"}, {20, "CBS"}, {2000, "CS"}, {2200, ""}},
                     66051,
                     {12, 2000, 20, 2200}},
        ObserverCase{"StatusWithoutANumber",
                     {{10, "C"}, {20, "CS", "GetSWVersion,003", "garbage\n"}, {412, ""}},
                     -4,
                     {-1, -1, 20, 412}},
        // The library reads 127 characters of the first line, no more.
        ObserverCase{
            "NumberWithinTheCharactersTheLibraryReads",
            {{10, "C"}, {20, "CS", "GetSWVersion,003", std::string(126, ' ') + "7\n"}, {412, ""}},
            7,
            {-1, -1, 20, 412}},
        ObserverCase{
            "NumberBeyondTheCharactersTheLibraryReads",
            {{10, "C"}, {20, "CS", "GetSWVersion,003", std::string(127, ' ') + "7\n"}, {412, ""}},
            -4,
            {-1, -1, 20, 412}},
        // The library's sleeps ran late (as under Wine): its read came before the removal of
        // the status and the command that it made at once, which the exact looks put first.
        ObserverCase{"ReadByALibraryWhoseSleepsRanLate",
                     {{10, "C"}, {12, "CB"}, {420, "CBS"}, {430, "CS"}, {646, ""}, {1000, ""}},
                     66051,
                     {12, 430, 420, 646}},
        // Its look for the busy file's going came late, after the busy file went, and it
        // read and removed the status before the next look was due, where the watch ended;
        // the watch may have seen the busy file go in the same look.
        ObserverCase{"BusyGoneByALateLookOfTheLibrary",
                     {{10, "C"}, {15, "CBS"}, {1415, "CS"}, {1417, ""}},
                     66051,
                     {15, 1415, 15, 1417}},
        ObserverCase{"BusyGoneWithTheLibrarysRemoval",
                     {{10, "C"}, {15, "CBS"}, {1413, ""}},
                     66051,
                     {15, 1413, 15, 1413}},
        // A look of the watch fell between the library's removal of the status and of the
        // command, which its next look saw; one more look between, or a long wait, and the
        // status's going was the host's, before the library's read.
        ObserverCase{"ALookBetweenTheLibrarysTwoRemovals",
                     {{10, "C"}, {12, "CB"}, {420, "CBS"}, {700, "CS"}, {805, "C"}, {815, ""}},
                     66051,
                     {12, 700, 420, 805}},
        ObserverCase{
            "ALookBetweenTheHostsRemovalAndTheLibrarys",
            {{10, "C"}, {12, "CB"}, {420, "CBS"}, {700, "CS"}, {805, "C"}, {808, "C"}, {815, ""}},
            -4,
            {12, 700, 420, 805}},
        ObserverCase{"TheLibrarysRemovalLongAfterTheHosts",
                     {{10, "C"}, {12, "CB"}, {420, "CBS"}, {700, "CS"}, {805, "C"}, {900, ""}},
                     -4,
                     {12, 700, 420, 805}},
        ObserverCase{"FifoAtTheStatusPathIsNoStatus",
                     {{10, "C"}, {20, "CF"}, {3000, "CF"}},
                     -4,
                     {-1, -1, -1, -1}}),
    morvane::test::ByName());

// A busy file made and dropped while a snapshot looked, after it had read the events: that
// snapshot saw the status alone, the next one the busy file's events, which put its making
// before the status's write. It stood at the status, never after it.
TEST(Observer, ABusyFileTheEventsPutBeforeTheStatusStoodAtIt) {
    for (const bool before : {true, false}) {
        ExchangeObserver observer;
        std::vector<ObservedExchange> ended;
        observer.Observe(0, Snapshot{}, ended);
        observer.Observe(10, At({10, "C"}), ended);
        observer.Observe(20, At({20, "CS"}), ended);
        Snapshot late = At({22, "CS"});
        late.busy.appeared = true;
        late.busyBeforeStatus = before;
        observer.Observe(22, late, ended);
        observer.Observe(210, At({210, ""}), ended);
        if (const auto last = observer.Finish()) {
            ended.push_back(*last);
        }
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].busyMs, before ? 20 : 22);
        EXPECT_EQ(ended[0].BusyAtStatus(), before);
    }
}

// The command was written while the snapshot before was taken, after that one had looked at
// the command file: its exchange begins at the write, not at that snapshot's end, or the
// library's removal of the status right after its first look would seem to come before it.
TEST(Observer, ACommandWrittenDuringTheLastSnapshotBeginsAtItsWrite) {
    constexpr long long kZeroNs = 1'800'000'000'000'000'000;  // the system clock at the watch's 0
    const auto timed = [&](Snapshot s, long long ms, long long looksMs) {
        s.startedNs = kZeroNs + (ms - looksMs) * 1'000'000;
        s.takenNs = kZeroNs + ms * 1'000'000;
        return s;
    };
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, timed(Snapshot{}, 0, 1), ended);
    observer.Observe(100, timed(Snapshot{}, 100, 5), ended);  // 5 ms of looks
    Snapshot written = timed(At({110, "C"}), 110, 1);
    written.command.modifiedNs = kZeroNs + 97'000'000;  // after the look at 95 ms
    observer.Observe(110, written, ended);
    observer.Observe(150, timed(At({150, "CS"}), 150, 1), ended);
    // The library's second look, at 97 + 400 ms, reads the status and removes the files.
    observer.Observe(498, timed(At({498, ""}), 498, 1), ended);
    observer.Observe(800, timed(At({800, ""}), 800, 1), ended);
    if (const auto last = observer.Finish()) {
        ended.push_back(*last);
    }
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].commandMs, 97);
    EXPECT_EQ(ended[0].callerResult, 66051);
    EXPECT_FALSE(morvane::HostRemovedStatus(ended[0]));
}

// The text comes with the write that completes it; the next write is the next exchange.
TEST(Observer, AnEmptyCommandFileGetsItsTextAndANewWriteStartsTheNextExchange) {
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    observer.Observe(10, At({10, "C", ""}), ended);
    observer.Observe(11, At({11, "C", "Open,001"}), ended);
    observer.Observe(20, At({20, "CS", "Open,001", "0\n"}), ended);
    observer.Observe(412, At({412, ""}), ended);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].command, "Open,001");
    EXPECT_EQ(ended[0].callerResult, 0);
    observer.Observe(620, At({620, "C", "Close,002"}), ended);
    ASSERT_TRUE(observer.underWay());
    EXPECT_EQ(observer.Finish()->command, "Close,002");
}

// The library writes one command per exchange: a command written again before any answer, the
// same text included, is the next exchange, not more of the first.
TEST(Observer, ACommandWrittenAgainBeforeAnyAnswerIsTheNextExchange) {
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    const auto command = [](const std::string& text, const std::string& stamp, std::uint64_t size) {
        Snapshot s;
        s.command = File(text, stamp);
        s.command.size = size;
        return s;
    };
    observer.Observe(10, command("FileXMLExport,008,/x.xml", "1", 24), ended);
    // Stamped as it was opened, before its text came, and answered at once: the next stamp is
    // still the same write's.
    Snapshot opened = command("FileClearAll,009", "2", 0);
    opened.busy = File("", "b");
    observer.Observe(2010, opened, ended);
    observer.Observe(2500, command("FileClearAll,009", "2b", 16), ended);
    observer.Observe(2910, command("FileClearAll,009", "3", 16), ended);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].command, "FileXMLExport,008,/x.xml");
    EXPECT_EQ(ended[0].callerResult, -4);
    EXPECT_EQ(ended[1].command, "FileClearAll,009");
    EXPECT_EQ(ended[1].commandMs, 2010);
    ASSERT_TRUE(observer.underWay());
    EXPECT_EQ(observer.Finish()->commandMs, 2910);
}

// Each command file made is an exchange: two more made between two looks than were seen are two
// exchanges that came and went unseen, told after the one they followed.
TEST(Observer, CountsTheExchangesThatCameAndWentBetweenTwoLooks) {
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    Snapshot first = At({10, "C", "Open,001"});
    first.commandsMade = 1;
    observer.Observe(10, first, ended);
    observer.Observe(20, At({20, "CS", "Open,001", "0\n"}), ended);
    Snapshot next = At({40, "C", "Close,002"});
    next.commandsMade = 3;
    observer.Observe(40, next, ended);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].command, "Open,001");
    EXPECT_TRUE(ended[1].incomplete && ended[1].command.empty());
    EXPECT_TRUE(ended[2].incomplete && ended[2].command.empty());
    EXPECT_EQ(observer.Finish()->command, "Close,002");

    // A file seen before its event was read is no exchange missed.
    observer.Observe(100, At({100, "C", "FileClearAll,009"}), ended);
    Snapshot late = At({110, "C", "FileClearAll,009"});
    late.commandsMade = 1;
    observer.Observe(110, late, ended);
    EXPECT_EQ(ended.size(), 3u);
}

// A watch that fell behind: a status, or a whole exchange, came and went between two looks.
TEST(Observer, MarksWhatCameAndWentUnseenAndEndsItOnceTheFilesAreGone) {
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    observer.Observe(10, At({10, "C", "Open,001"}), ended);
    Snapshot missedStatus = At({700, ""});
    missedStatus.status.appeared = true;
    missedStatus.blind = true;
    observer.Observe(700, missedStatus, ended);
    ASSERT_EQ(ended.size(), 1u) << "over once its files are gone";
    EXPECT_TRUE(ended[0].incomplete);
    EXPECT_EQ(ended[0].command, "Open,001");

    Snapshot missedWhole = At({1500, ""});
    missedWhole.command.appeared = missedWhole.blind = true;
    observer.Observe(1500, missedWhole, ended);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(ended[1].incomplete);
    EXPECT_EQ(ended[1].command, "");

    observer.Observe(1600, At({1600, "C", "Close,002"}), ended);
    observer.Observe(1800, At({1800, "CS", "Close,002", "0\n"}), ended);
    observer.Observe(2002, At({2002, ""}), ended);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[2].incomplete) << "a watch that keeps up again sees the next one whole";
}

}  // namespace

namespace {

// The -v trace tells the command's text once it is there, never the empty file a look may find
// between its creation and its write; a file removed before its text came is told as it was.
TEST(Trace, TellsTheCommandOnceItsTextIsThere) {
    const FileView none;
    FileView empty = File("", "e");
    const FileView written = File("GetSWVersion,003", "w");
    bool told = false;
    EXPECT_TRUE(morvane::CommandFileNotes(none, empty, told).empty());
    EXPECT_EQ(morvane::CommandFileNotes(empty, written, told),
              std::vector<std::string>{"command file written: \"GetSWVersion,003\""});
    EXPECT_TRUE(morvane::CommandFileNotes(written, written, told).empty());
    EXPECT_EQ(morvane::CommandFileNotes(written, none, told),
              std::vector<std::string>{"command file removed"});
    EXPECT_FALSE(told);
    EXPECT_TRUE(morvane::CommandFileNotes(none, empty, told).empty());
    EXPECT_EQ(morvane::CommandFileNotes(empty, none, told),
              (std::vector<std::string>{"command file written: \"\"", "command file removed"}));
}

}  // namespace
