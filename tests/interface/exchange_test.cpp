// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "exchange.h"
#include "morvane/constants.h"
#include "param_name.h"
#include "platform_files.h"
#include "scripted_host.h"
#include "temp_dir.h"
#include "ticket_lock.h"

namespace {

using morvane::kBusyFileName;
using morvane::kCommandFileName;
using morvane::kReplyFileName;
using morvane::kStatusFileName;
using morvane::test::ReadAll;
using morvane::test::ScriptedHost;
using morvane::test::WriteAll;

constexpr const char* kText = "FileLoad,004,C:\\mva\\Scripts\\testload.lst";

std::set<std::string> FilesLeft(const ScriptedHost& host) {
    return host.files().Names();
}

// The script sets up the host before the exchange starts, with looks numbered from 1. Both looks
// and filesLeft are matched exactly.
struct Scenario {
    const char* name;
    friend void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }
    std::function<void(ScriptedHost&)> script;
    int result;
    int looks;
    std::set<std::string> filesLeft;
};

class ExchangeScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ExchangeScenario, GivesTheResultAfterExactLooks) {
    const Scenario& scenario = GetParam();
    ScriptedHost host;
    scenario.script(host);
    EXPECT_EQ(morvane::ExchangeCommand(host.context(), kText), scenario.result);
    EXPECT_EQ(host.looks(), scenario.looks);
    EXPECT_EQ(FilesLeft(host), scenario.filesLeft);
}

// The exchange waits in two stages: first for the status, then for the end of the busy file. The
// first gives up after ten looks without either, but a look that finds busy starts the count anew
// and is itself the first of the new ten: busy last seen at look 5 gives up at look 14. The second
// gives up after ten looks that still find busy. So even an instant answer takes two looks, one to
// find the status and one to find no busy file.
const Scenario kScenarios[] = {
    {"StatusAtFirstLookIsReadAfterTwoSleeps",
     [](ScriptedHost& h) { h.createAt(1, kStatusFileName, "17\n"); },
     17,
     2,
     {}},
    {"NoHostGivesReadErrorAfterTenLooksAndKeepsTheCommand",
     [](ScriptedHost&) {},
     QOR_MORVANE_FILE_READ_ERROR,
     10,
     {kCommandFileName}},
    {"StatusLateInTheFirstWaitStillCounts",
     [](ScriptedHost& h) { h.createAt(10, kStatusFileName, "3"); },
     3,
     11,
     {}},
    {"BusyHeldFor150LooksThenStatusGivesItsValue",
     [](ScriptedHost& h) {
         // 150 looks are far over the limit of ten, yet the wait goes on because each of them
         // finds the busy file. The status comes at look 151, and look 152 finds busy gone.
         h.holdBetween(1, 150, kBusyFileName);
         h.createAt(151, kStatusFileName, "5");
     },
     5,
     152,
     {}},
    {"BusyDroppedWithoutStatusGivesReadErrorNineLooksLater",
     [](ScriptedHost& h) { h.holdBetween(1, 5, kBusyFileName); },
     QOR_MORVANE_FILE_READ_ERROR,
     14,
     {kCommandFileName}},
    {"StatusBeforeBusyDropWaitsForTheDrop",
     [](ScriptedHost& h) {
         // Look 6 is the last to find busy and look 7 sees it gone. The status has been there
         // since look 2 but is not read before that.
         h.holdBetween(1, 6, kBusyFileName);
         h.createAt(2, kStatusFileName, "8");
     },
     8,
     7,
     {}},
    {"BusyNeverDroppedAfterStatusGivesBusyAndLeavesTheFiles",
     [](ScriptedHost& h) {
         // Look 1 finds busy, look 2 the status, and looks 3 to 12 find busy still there. The
         // files stay as they are, so a next call would find busy at its start.
         h.createAt(1, kBusyFileName);
         h.createAt(2, kStatusFileName, "0");
     },
     QOR_MORVANE_COMMAND_BUSY,
     12,
     {kCommandFileName, kBusyFileName, kStatusFileName}},
    {"StatusVanishedBeforeReadingGivesReadError",
     [](ScriptedHost& h) {
         // Look 1 finds the status and does not go on to busy; at look 2 both are gone, so the
         // wait ends normally and only the read fails. The command file is removed all the same,
         // unlike when no status ever came.
         h.createAt(1, kBusyFileName);
         h.createAt(1, kStatusFileName, "0");
         h.removeAt(2, kStatusFileName);
         h.removeAt(2, kBusyFileName);
     },
     QOR_MORVANE_FILE_READ_ERROR,
     2,
     {}},
    {"ReplyFileSurvivesASuccess",
     [](ScriptedHost& h) {
         // The exchange removes the command and the status at its end but not the reply, which
         // stays until the next exchange or clearing.
         h.createAt(1, kReplyFileName, "reply");
         h.createAt(1, kStatusFileName, "0");
     },
     0,
     2,
     {kReplyFileName}},
    {"EmptyStatusFileIsAReadError",
     [](ScriptedHost& h) { h.createAt(1, kStatusFileName, ""); },
     QOR_MORVANE_FILE_READ_ERROR,
     2,
     {}},
    {"HostValuesBelowMinusSevenPassThrough",
     [](ScriptedHost& h) { h.createAt(1, kStatusFileName, "-1234"); },
     -1234,
     2,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeScenario, ::testing::ValuesIn(kScenarios),
                         morvane::test::ByName());

struct StatusLine {
    const char* name;
    friend void PrintTo(const StatusLine& s, std::ostream* out) { *out << s.name; }
    std::string content;
    int expected;
};

class StatusLineTest : public ::testing::TestWithParam<StatusLine> {};

TEST_P(StatusLineTest, ReadsTheLeadingDecimalOfTheFirstLine) {
    ScriptedHost host;
    host.files().Put(kStatusFileName, GetParam().content);
    EXPECT_EQ(morvane::ReadStatus(host.context()), GetParam().expected);

    // And from a real file: the platform's own first-line read is the one that ships.
    morvane::test::TempDir dir;
    WriteAll(dir.path() / kStatusFileName, GetParam().content);
    const morvane::ExchangeContext disk =
        morvane::ShippedContext(dir.withSeparator(), morvane::os::PlatformFiles(), nullptr);
    EXPECT_EQ(morvane::ReadStatus(disk), GetParam().expected) << "on disk";
}

// A number is optional blanks, one optional sign and at least one digit straight after it; what
// follows the digits is passed over. So "  -7" gives -7, while "- 3" has a blank after the sign
// and fails. A result of 0 needs a real digit too: "0abc" gives 0 but "garbage" the read error, or
// a broken answer would pass for a success.
INSTANTIATE_TEST_SUITE_P(
    Status, StatusLineTest,
    ::testing::Values(StatusLine{"BlanksThenMinusSeven", "  -7", -7},
                      StatusLine{"DigitsThenLetters", "12abc", 12},
                      StatusLine{"PlusThree", "+3", 3},
                      StatusLine{"SecondLineIgnored", "5\n-9\n", 5},
                      // A first line with no number carries no result: not a success.
                      StatusLine{"Garbage", "garbage", QOR_MORVANE_FILE_READ_ERROR},
                      StatusLine{"LonePlus", "+", QOR_MORVANE_FILE_READ_ERROR},
                      StatusLine{"LoneMinus", "-\n", QOR_MORVANE_FILE_READ_ERROR},
                      StatusLine{"BlanksThenLetter", "   x", QOR_MORVANE_FILE_READ_ERROR},
                      StatusLine{"SignThenBlank", "- 3", QOR_MORVANE_FILE_READ_ERROR},
                      StatusLine{"EmptyFirstLine", "\n-9\n", QOR_MORVANE_FILE_READ_ERROR},
                      StatusLine{"ZeroThenLetters", "0abc", 0},
                      StatusLine{"BlanksThenMinusZero", "  -0", 0},
                      StatusLine{"NumberThenWords", "7 steps", 7},
                      StatusLine{"MessageAfterTheNumber", "-1 file not found\n", -1},
                      // Only the first 127 characters count: the number is cut after "4".
                      StatusLine{"OnlyThe127FirstCharacters", std::string(126, ' ') + "42", 4},
                      StatusLine{"TooLargeSaturates", "99999999999", 2147483647},
                      StatusLine{"NoCharactersAtAll", "", QOR_MORVANE_FILE_READ_ERROR}),
    morvane::test::ByName());

TEST(Exchange, MissingStatusFileIsAReadError) {
    ScriptedHost host;
    EXPECT_EQ(morvane::ReadStatus(host.context()), QOR_MORVANE_FILE_READ_ERROR);
}

// The busy check comes before the removal of old files and the writing of the command: the old
// status keeps its text and no command appears. That first check is not counted in looks(), which
// stays 0.
TEST(Exchange, BusyAtTheStartIsRefusedAndTouchesNothing) {
    ScriptedHost host;
    host.files().Put(kBusyFileName, "");
    host.files().Put(kStatusFileName, "old");
    EXPECT_EQ(morvane::ExchangeCommand(host.context(), kText), QOR_MORVANE_COMMAND_BUSY);
    EXPECT_EQ(host.looks(), 0);
    EXPECT_FALSE(host.files().Has(kCommandFileName));
    EXPECT_EQ(host.files().Text(kStatusFileName), "old");
}

TEST(Exchange, CommandTextIsWrittenWithoutALineEnd) {
    ScriptedHost host;
    std::string seen;
    host.at(1, [&] { seen = host.files().Text(kCommandFileName); });
    morvane::ExchangeCommand(host.context(), kText);
    EXPECT_EQ(seen, kText);
}

TEST(Exchange, StaleFilesAreRemovedBeforeTheCommandIsWritten) {
    ScriptedHost host;
    host.files().Put(kStatusFileName, "99");
    host.files().Put(kReplyFileName, "old reply");
    host.files().Put(kCommandFileName, "Close,002 and more");
    // Starts as true so that the test fails if the callback never runs.
    bool staleSeen = true;
    host.at(1, [&] {
        // Checked before the new status is put in the same callback, or that one would count as
        // stale. The result 1 rather than 99 then shows which status was read.
        staleSeen = host.files().Has(kStatusFileName) || host.files().Has(kReplyFileName);
        host.files().Put(kStatusFileName, "1");
    });
    EXPECT_EQ(morvane::ExchangeCommand(host.context(), kText), 1);
    EXPECT_FALSE(staleSeen);
}

TEST(Exchange, ReplyFileIsRemovedByTheNextExchange) {
    ScriptedHost host;
    host.createAt(1, kReplyFileName, "reply");
    host.createAt(1, kStatusFileName, "0");
    ASSERT_EQ(morvane::ExchangeCommand(host.context(), kText), 0);
    ASSERT_TRUE(host.files().Has(kReplyFileName));

    // Drops the script and starts the look numbers again at 1 but keeps the files, so the reply of
    // the first exchange is still there for the second to remove.
    host.reset();
    bool replyAtNextLook = true;
    host.at(1, [&] {
        replyAtNextLook = host.files().Has(kReplyFileName);
        host.files().Put(kStatusFileName, "0");
    });
    EXPECT_EQ(morvane::ExchangeCommand(host.context(), kText), 0);
    EXPECT_FALSE(replyAtNextLook);
}

TEST(Exchange, HeldBusyRefusesTheNextCallUntilTheFilesAreCleared) {
    ScriptedHost host;
    host.createAt(1, kBusyFileName);
    host.createAt(2, kStatusFileName, "0");
    ASSERT_EQ(morvane::ExchangeCommand(host.context(), kText), QOR_MORVANE_COMMAND_BUSY);

    host.reset();
    // Refused at the start, so the first call's command is still in place and no look is used up:
    // the status set for look 1 below still comes in time.
    EXPECT_EQ(morvane::ExchangeCommand(host.context(), "Close,002"), QOR_MORVANE_COMMAND_BUSY);
    EXPECT_EQ(host.looks(), 0);
    EXPECT_EQ(host.files().Text(kCommandFileName), kText);

    // What a new session does first.
    morvane::ClearExchangeFiles(host.context());
    EXPECT_TRUE(FilesLeft(host).empty());
    host.createAt(1, kStatusFileName, "0");
    EXPECT_EQ(morvane::ExchangeCommand(host.context(), "Open,001"), 0);
}

TEST(Exchange, MissingDirectoryIsAWriteErrorAtOnce) {
    ScriptedHost host;
    const morvane::ExchangeContext base = host.context();
    // Only the directory differs from the host's own context, so it alone causes the failing
    // write, which comes before the first look.
    const morvane::ExchangeContext context(base.directory + "missing/", base.files,
                                           base.pollInterval, base.lookLimit, base.sleep);
    EXPECT_EQ(morvane::ExchangeCommand(context, kText), QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_EQ(host.looks(), 0);
}

// Open after a call that was abandoned while the host worked: the busy file goes after three
// looks and the host's late status with it; Open then clears everything, status included.
// A busy file that stays is cleared after ten looks, as one an earlier run left behind.
struct OpenClearing {
    const char* name;
    friend void PrintTo(const OpenClearing& c, std::ostream* out) { *out << c.name; }
    bool busyAtStart;
    int busyGoneAtLook;  // 0: never
    int looks;
};

class OpenClearingTest : public ::testing::TestWithParam<OpenClearing> {};

TEST_P(OpenClearingTest, WaitsForABusyFileThenClearsEverything) {
    const OpenClearing& c = GetParam();
    ScriptedHost host;
    host.files().Put(kCommandFileName, "GetSWVersion,003");
    host.files().Put(kReplyFileName, "reply");
    if (c.busyAtStart) {
        host.files().Put(kBusyFileName, "");
    }
    if (c.busyGoneAtLook > 0) {
        // With the drop at look 3, the status comes at look 2 while busy is still held, so the
        // clearing has to wait for the drop and then take the status too.
        host.createAt(c.busyGoneAtLook - 1, kStatusFileName, "66051");  // status before the drop
        host.removeAt(c.busyGoneAtLook, kBusyFileName);
    }
    morvane::ClearExchangeFilesForOpen(host.context());
    // With no busy file this is 0: the check made at once is not counted, only looks after a sleep
    // are.
    EXPECT_EQ(host.looks(), c.looks);
    EXPECT_TRUE(FilesLeft(host).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, OpenClearingTest,
    ::testing::Values(OpenClearing{"NoBusyFileNoWait", false, 0, 0},
                      OpenClearing{"BusyGoneAtLookThreeClearsTheLateStatus", true, 3, 3},
                      OpenClearing{"BusyThatStaysIsClearedAfterTenLooks", true, 0, 10}),
    morvane::test::ByName());

// The exported functions' own settings: a host that never answers gets exactly ten looks of
// 200 ms each. These three run on a real directory through the shipped file view.
TEST(Exchange, ShippedContextGivesUpAfterTenLooksOf200Ms) {
    morvane::test::TempDir dir;
    // The sleeps are only noted down, so the test takes none of the two seconds that ten of 200 ms
    // would last.
    std::vector<std::chrono::milliseconds> sleeps;
    const morvane::ExchangeContext context =
        morvane::ShippedContext(dir.withSeparator(), morvane::os::PlatformFiles(),
                                [&](std::chrono::milliseconds delay) { sleeps.push_back(delay); });
    EXPECT_EQ(morvane::ExchangeCommand(context, "Close,002"), QOR_MORVANE_FILE_READ_ERROR);
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(200)));
}

// With the shipped settings, an answer written within the first interval is read at the look
// after it: no long wait.
TEST(Exchange, ShippedContextReadsAnInstantAnswerAtOnce) {
    morvane::test::TempDir dir;
    std::vector<std::chrono::milliseconds> sleeps;
    std::string sent;
    const morvane::ExchangeContext context = morvane::ShippedContext(
        dir.withSeparator(), morvane::os::PlatformFiles(), [&](std::chrono::milliseconds delay) {
            // The first sleep comes after the command is written and before the first look, so the
            // command can be read and answered here. The delay is added to the list only
            // afterwards; added before, the list would not be empty and the host would never
            // answer.
            if (sleeps.empty()) {
                sent = ReadAll(dir.path() / kCommandFileName);
                WriteAll(dir.path() / kStatusFileName, "200\n");  // the host, at once
            }
            sleeps.push_back(delay);
        });
    EXPECT_EQ(morvane::ExchangeCommand(context, "Close,002"), 200);
    // Two sleeps, as one look finds the status and one more finds no busy file.
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(200)));
    EXPECT_EQ(sent, "Close,002") << "written whole, with no line end";
}

// Without its directory the call is refused before it waits at all.
TEST(Exchange, ShippedContextWaitsNotWithoutItsDirectory) {
    morvane::test::TempDir dir;
    std::vector<std::chrono::milliseconds> sleeps;
    // The directory named here is never made; only its parent exists. The call fails on writing
    // the command, which comes before the first sleep, so the list stays empty.
    const morvane::ExchangeContext context =
        morvane::ShippedContext((dir.path() / "gone").string() + "/", morvane::os::PlatformFiles(),
                                [&](std::chrono::milliseconds delay) { sleeps.push_back(delay); });
    EXPECT_EQ(morvane::ExchangeCommand(context, "Close,002"), QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_TRUE(sleeps.empty());
}

TEST(Exchange, ClearingAnEmptyDirectoryIsSilent) {
    ScriptedHost host;
    morvane::ClearExchangeFiles(host.context());
    EXPECT_TRUE(FilesLeft(host).empty());
}

}  // namespace

namespace {

// Gives the same result as a directory that does not exist, and just as early: no look is made.
TEST(Exchange, NoDirectoryIsAWriteErrorWithNothingTouched) {
    ScriptedHost host;
    const morvane::ExchangeContext base = host.context();
    const morvane::ExchangeContext context("", base.files, base.pollInterval, base.lookLimit,
                                           base.sleep);
    EXPECT_EQ(morvane::ExchangeCommand(context, kText), QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_EQ(host.looks(), 0);
}

// The main thread holds the lock while eight threads queue up one at a time, so their order of
// arrival is known before the first is served.
TEST(TicketLock, ServesWaitersInTheOrderTheyCame) {
    morvane::TicketLock lock;
    std::vector<int> served;
    std::vector<std::thread> waiters;
    lock.lock();
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value, since the loop changes it while the threads are still
        // waiting.
        waiters.emplace_back([&, i] {
            const std::lock_guard<morvane::TicketLock> turn(lock);
            // Needs no lock of its own, for only the holder of the turn writes to the list.
            served.push_back(i);
        });
        // The next waiter comes only once this one has drawn its ticket.
        while (lock.waiting() != i + 1) {
            // The count leaves out the holder, here the main thread: it goes from 1 after the
            // first ticket to 8 after the last.
            std::this_thread::yield();
        }
    }
    lock.unlock();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    // Read only after the joins, so no thread can still be writing.
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
