// SPDX-License-Identifier: MIT
// The shared library driving the stand-in host, a separate process, on the test exchange
// directory, with the real timing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "child_process.h"
#include "exchange_fixture.h"
#include "morvane/constants.h"
#include "morvane/scenario.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvane::test::Exists;
using morvane::test::StandInHost;

const fs::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);

class EndToEnd : public morvane::test::StandInHostTest {
protected:
    EndToEnd() : StandInHostTest(kDir, HOSTSIM) {}

    std::string Scripts(const char* name) const { return std::string("C:\\mva\\Scripts\\") + name; }
    fs::path Mapped(const char* name) const {
        return drives.path() / "drive_c" / "mva" / "Scripts" / name;
    }
    static std::set<std::string> ExchangeFiles() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(kDir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(EndToEnd, EveryFunctionGetsAPlausibleAnswer) {
    auto host = Start();
    EXPECT_EQ(QorSLIMbusMVGetDLLVersion(), 256);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    EXPECT_EQ(QorSLIMbusMVFileLoad(Scripts("testload.lst").c_str()), QOR_MORVANE_ACTION_NOT_ALLOWED)
        << "no session yet";
    EXPECT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(QorSLIMbusMVFileLoad(Scripts("testload.lst").c_str()), 4);
    EXPECT_EQ(QorSLIMbusMVFileAppend(Scripts("testappend.lst").c_str()), 6);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport(Scripts("testcsv.csv").c_str(), 12), 9);
    EXPECT_EQ(QorSLIMbusMVFileXMLExport(Scripts("testxml.xml").c_str()), 9);
    EXPECT_EQ(QorSLIMbusMVFileSave(Scripts("testsave.lst").c_str()), 9);
    EXPECT_EQ(ExchangeFiles(), std::set<std::string>{morvane::kReplyFileName})
        << "after a success only the reply file is left";
    EXPECT_EQ(QorSLIMbusMVFileClearAll(), 0);
    EXPECT_EQ(QorSLIMbusMVFileLoad(Scripts("testsave.lst").c_str()), 9);
    EXPECT_EQ(QorSLIMbusMVFileLoad(Scripts("missing.lst").c_str()), QOR_MORVANE_NOT_FOUND);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport(Scripts("testcsv.csv").c_str(), 300),
              QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(QorSLIMbusMVFileLoad("C:\\mva\\Scripts\\a,b.lst"), QOR_MORVANE_INVALID_VALUE)
        << "a comma in a path reaches the host as an extra field";
    EXPECT_EQ(QorSLIMbusMVClose(), 0);
    EXPECT_TRUE(Exists(Mapped("testxml.xml")));
    // Each command was executed exactly once.
    const std::vector<std::string> answered = host->answered();
    EXPECT_EQ(answered.size(), 14u) << [&] {
        std::string lines;
        for (const std::string& line : answered) {
            lines += line + "\n";
        }
        return lines;
    }();
}

TEST_F(EndToEnd, NeverAnsweringHostGivesReadError) {
    auto host = Start({"--never-answer"});
    const auto start = Clock::now();
    EXPECT_EQ(QorSLIMbusMVOpen(), QOR_MORVANE_FILE_READ_ERROR);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_F(EndToEnd, BusyHostIsWaitedForAndItsValueStillArrives) {
    auto host = Start({"--busy-ms", "2600"});
    const auto start = Clock::now();
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2600));
}

TEST_F(EndToEnd, BusyFileHeldAfterTheStatusForAFewLooksIsWaitedOut) {
    auto host = Start({"--linger-looks", "4"});
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
}

TEST_F(EndToEnd, BusyFileHeldTenLooksAfterTheStatusGivesBusy) {
    auto host = Start({"--linger-looks", "14"});
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), QOR_MORVANE_COMMAND_BUSY);
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_COMMAND_BUSY) << "refused while the host is busy";
}

TEST_F(EndToEnd, HostThatStopsWhileBusyLeavesTheCallerWithReadError) {
    auto host = Start({"--busy-forever"});
    auto call = std::async(std::launch::async, [] { return QorSLIMbusMVOpen(); });
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout)
        << "a busy host is waited for without limit";
    EXPECT_TRUE(Exists(kDir / morvane::kBusyFileName));
    EXPECT_EQ(host->process().terminate(), 0);
    EXPECT_FALSE(Exists(kDir / morvane::kBusyFileName)) << "a stopped host drops its busy file";
    EXPECT_EQ(call.get(), QOR_MORVANE_FILE_READ_ERROR);
}

// Each stop request ends a host at once, whatever it is doing: holding its busy file for ever,
// or in the middle of a long delay, which the request cuts short.
TEST_F(EndToEnd, EveryStopSignalEndsABusyHostAtOnceAndDropsItsBusyFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* busy : {"--busy-forever", "--busy-ms=60000"}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + busy);
            auto host = Start({busy});
            auto call = std::async(std::launch::async, [] { return QorSLIMbusMVOpen(); });
            ASSERT_TRUE(morvane::test::WaitFor([] {
                return Exists(kDir / morvane::kBusyFileName);
            })) << "the host took no busy file";
            ASSERT_EQ(kill(host->process().pid(), signal), 0);
            // Well within the 60 s delay it must cut short; by its own loop, not by the overdue
            // exit a second after the request, which says nothing.
            EXPECT_EQ(host->process().waitExit(morvane::test::kEventBudget), 0);
            EXPECT_TRUE(host->process().waitForLine("stopped", morvane::test::kEventBudget));
            EXPECT_FALSE(Exists(kDir / morvane::kBusyFileName));
            // A host killed by the signal leaves it, and the call would wait for it for ever.
            std::error_code ignored;
            fs::remove(kDir / morvane::kBusyFileName, ignored);
            EXPECT_EQ(call.get(), QOR_MORVANE_FILE_READ_ERROR);
        }
    }
}

struct Forced {
    std::vector<std::string> options;
    int expected;
};

TEST_F(EndToEnd, ForcedCodesAndRawStatusTextsPassThrough) {
    const Forced cases[] = {
        {{"--force-code", "-1234"}, -1234},
        {{"--force-code", "-5"}, QOR_MORVANE_XML_TRANSLATION_ERROR},
        {{"--force-code", "77"}, 77},
        {{"--raw-status", "  -7 and a message\nsecond line"}, -7},
        {{"--raw-status", "12abc"}, 12},
        {{"--raw-status", "no number"}, QOR_MORVANE_FILE_READ_ERROR},  // no result at all
    };
    for (const Forced& c : cases) {
        auto host = Start(c.options);
        EXPECT_EQ(QorSLIMbusMVClose(), c.expected) << c.options[0] << " " << c.options[1];
    }
}

TEST_F(EndToEnd, OnceServesOneCommandAndExits) {
    auto host = Start({"--once"});
    EXPECT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(host->process().waitExit(std::chrono::seconds(5)), 0);
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_FILE_READ_ERROR) << "nobody answers any more";
}

TEST_F(EndToEnd, SecondHostOnTheSameDirectoryIsRefused) {
    auto host = Start();
    morvane::test::ChildProcess second(
        {HOSTSIM, "--exchange-dir", kDir.string(), "--drive-root", drives.path().string()});
    EXPECT_EQ(second.waitExit(std::chrono::seconds(5)), 3);
    EXPECT_EQ(QorSLIMbusMVOpen(), 0) << "and the first one still answers, once";
    EXPECT_EQ(host->answered().size(), 1u);
}

// A recording is replayed strictly unless --lenient: the call it does not hold gets -2, and the
// stand-in ends with status 5, naming it and the rule never used. A recording larger than the
// 64 MiB a scenario may hold is refused before anything is served.
TEST_F(EndToEnd, ARecordingIsReplayedStrictlyUnlessLenient) {
    const fs::path recording = drives.path() / "session.rec";
    std::ofstream(recording) << morvane::hostsim::kRecordingHeader
                             << "Open exact=Open,001 times=1 result=0\n"
                                "GetSWVersion exact=GetSWVersion,003,ack times=1 result=6\n";
    for (const bool lenient : {false, true}) {
        SCOPED_TRACE(lenient ? "lenient" : "strict");
        std::vector<std::string> options = {"--scenario", recording.string()};
        if (lenient) {
            options.push_back("--lenient");
        }
        auto host = Start(options);
        EXPECT_EQ(QorSLIMbusMVOpen(), 0);
        EXPECT_EQ(QorSLIMbusMVGetSWVersion(), lenient ? 0x010203 : QOR_MORVANE_ACTION_NOT_ALLOWED);
        EXPECT_EQ(host->process().terminate(), lenient ? 0 : 5);
        while (host->process().readLine(std::chrono::seconds(2))) {
        }
        std::string log;
        for (const auto& line : host->process().lines()) {
            log += line + "\n";
        }
        EXPECT_EQ(log.find("strict replay: never used: line 4 (GetSWVersion") != std::string::npos,
                  !lenient)
            << log;
    }
    fs::resize_file(recording, morvane::hostsim::kMaxScenarioBytes + 1);
    const auto refused = morvane::test::RunCommand(
        {HOSTSIM, "--exchange-dir", kDir.string(), "--scenario", recording.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("(at most 67108864 bytes)"), std::string::npos) << refused.err;
}

// --background returns once the stand-in serves, with its process ID alone on stdout (a shell's
// $(...) gets it without waiting for the stand-in to end), and its log in --log-file; one that
// cannot serve returns the reason and the status of the stand-in that tried.
TEST_F(EndToEnd, InTheBackgroundItServesOnceItReturns) {
    const fs::path log = drives.path() / "host.log";
    const std::vector<std::string> argv = {HOSTSIM,       "--background", "--exchange-dir",
                                           kDir.string(), "--drive-root", drives.path().string(),
                                           "--log-file",  log.string(),   "--install-samples"};
    // A descriptor the caller left open, as a test harness or a shell may: no daemon keeps it.
    const fs::path inherited = drives.path() / "inherited.txt";
    const int stray = open(inherited.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(stray, 0);
    const morvane::test::CommandResult started = morvane::test::RunCommand(argv);
    close(stray);
    ASSERT_EQ(started.status, 0) << started.err;
    const pid_t pid = static_cast<pid_t>(std::stol(started.out));
    const fs::path proc = "/proc/" + std::to_string(pid);
    EXPECT_EQ(fs::read_symlink(proc / "cwd"), "/") << "it keeps no directory in use";
    for (const auto& fd : fs::directory_iterator(proc / "fd")) {
        std::error_code ignored;
        EXPECT_NE(fs::read_symlink(fd.path(), ignored), inherited) << fd.path();
    }
    EXPECT_EQ(started.out, std::to_string(pid) + "\n");
    EXPECT_NE(started.err.find("serving"), std::string::npos) << started.err;
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203) << "serving as soon as it returned";

    const morvane::test::CommandResult second = morvane::test::RunCommand(argv);
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.out, "") << "no process ID for a stand-in that does not serve";
    EXPECT_NE(second.err.find("already serves"), std::string::npos) << second.err;

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    std::string text;
    morvane::test::WaitFor([&] {  // the log is the only event
        text = morvane::test::ReadAll(log);
        return text.find("stopped") != std::string::npos;
    });
    EXPECT_NE(text.find("GetSWVersion,003"), std::string::npos) << text;
    EXPECT_NE(text.find("stopped"), std::string::npos) << text;
}

// A log it cannot write is refused at once, in either mode: a missing folder, or a FIFO with no
// reader, which a blocking open would wait on for ever.
TEST_F(EndToEnd, ALogFileItCannotWriteIsRefusedBeforeServing) {
    const fs::path fifo = drives.path() / "log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& log : {drives.path() / "missing" / "host.log", fifo}) {
        for (const bool background : {false, true}) {
            SCOPED_TRACE(log.string() + (background ? " in the background" : ""));
            std::vector<std::string> argv = {HOSTSIM, "--exchange-dir", kDir.string(), "--log-file",
                                             log.string()};
            if (background) {
                argv.push_back("--background");
            }
            morvane::test::ChildProcess host(argv);
            const auto status = host.waitExit(std::chrono::seconds(10));
            ASSERT_TRUE(status) << "it waits on the log";
            EXPECT_EQ(*status, 1);
            std::string all;
            while (const auto line = host.readLine(std::chrono::seconds(2))) {
                all += *line + "\n";
            }
            EXPECT_NE(all.find("cannot write the log " + log.string()), std::string::npos) << all;
            EXPECT_EQ(all.find("serving"), std::string::npos) << all;
        }
    }
}

// What keeps a stand-in from serving is told before it serves, with its status: nothing waits
// on a FIFO given as the scenario, and a control channel inside the directory is refused.
TEST_F(EndToEnd, AStartThatCannotServeSaysWhyWithItsStatus) {
    const fs::path badRules = drives.path() / "bad rules.txt";
    morvane::test::WriteAll(badRules, "# a comment\nOpen nonsense-key\n");
    const fs::path fifo = drives.path() / "rules.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path file = drives.path() / "a file";
    morvane::test::WriteAll(file, "");
    struct Start {
        std::vector<std::string> options;
        int status;
        std::string told;
    };
    const std::vector<Start> cases = {
        {{"--scenario", badRules.string()}, 2, badRules.string() + " line 2: cannot read"},
        {{"--scenario", fifo.string()}, 2, "cannot read the scenario " + fifo.string()},
        {{"--control", (kDir / "control").string()}, 2, "must lie beside the exchange directory"},
        {{"--exchange-dir", (file / "tmp").string()},
         1,
         "cannot create " + (file / "tmp").string()},
    };
    for (const Start& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> argv = {HOSTSIM, "--drive-root", drives.path().string()};
        if (c.options[0] != "--exchange-dir") {
            argv.insert(argv.end(), {"--exchange-dir", kDir.string()});
        }
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        morvane::test::ChildProcess host(argv);
        EXPECT_EQ(host.waitExit(std::chrono::seconds(10)), c.status);
        std::string all;
        while (const auto line = host.readLine(std::chrono::seconds(2))) {
            all += *line + "\n";
        }
        EXPECT_NE(all.find(c.told), std::string::npos) << all;
        EXPECT_EQ(all.find("serving"), std::string::npos) << all;
    }
}

// A stand-in whose process ID cannot be told is stopped, not left serving where no one can stop
// it; one whose log is full goes on serving and says so once.
TEST_F(EndToEnd, ABackgroundStartThatCannotTellItsIdLeavesNoHost) {
    // The paths travel as arguments, never through the shell's words: they may hold spaces.
    const std::vector<std::string> start = {HOSTSIM,       "--background", "--exchange-dir",
                                            kDir.string(), "--drive-root", drives.path().string()};
    std::vector<std::string> closedOutput = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-"};
    closedOutput.insert(closedOutput.end(), start.begin(), start.end());
    const morvane::test::CommandResult closed = morvane::test::RunCommand(closedOutput);
    EXPECT_EQ(closed.status, 1);
    EXPECT_NE(closed.err.find("cannot print the stand-in's process ID"), std::string::npos)
        << closed.err;
    const morvane::test::CommandResult again = morvane::test::RunCommand(start);
    ASSERT_EQ(again.status, 0) << "the first one was stopped: " << again.err;
    const auto pid = static_cast<pid_t>(std::stol(again.out));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // Not our child: gone once no signal reaches it any more, so the next test finds no host.
    EXPECT_TRUE(morvane::test::WaitFor([pid] { return kill(pid, 0) != 0; }))
        << "the stand-in did not stop";
}

TEST_F(EndToEnd, AFullLogIsToldOnceAndServingGoesOn) {
    morvane::test::ChildProcess host({"/bin/sh", "-c", "exec \"$0\" \"$@\" 3>&1", HOSTSIM,
                                      "--exchange-dir", kDir.string(), "--log-file", "/dev/full",
                                      "--ready-fd", "3"});
    ASSERT_TRUE(host.waitForLine("ready", std::chrono::seconds(10)));
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    host.terminate();
    std::string all;
    for (const auto& line : host.lines()) {
        all += line + "\n";
    }
    while (const auto line = host.readLine(std::chrono::seconds(2))) {
        all += *line + "\n";
    }
    const auto told = all.find("the log could not be written");
    EXPECT_NE(told, std::string::npos) << all;
    EXPECT_EQ(all.find("the log could not be written", told + 1), std::string::npos) << all;
}

}  // namespace
