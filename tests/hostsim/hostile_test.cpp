// SPDX-License-Identifier: MIT
// The stand-in host, as its own process, under hostile input: special files, planted links,
// its own exchange files as targets, paths that climb out of their drive, oversized input, a
// kill, a vanished directory and a full disk. Each case has the smallest fixture that shows it.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "QorSLIMbusMorvane_IF.h"
#include "child_process.h"
#include "exchange_fixture.h"
#include "morvane/constants.h"
#include "param_name.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::Exists;
using morvane::test::ReadAll;
using morvane::test::RunningAsRoot;
using morvane::test::WriteAll;

const fs::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);

class Hostile : public morvane::test::StandInHostTest {
public:
    Hostile() : StandInHostTest(kDir, HOSTSIM) {}

    void TearDown() override {
        if (mounted_) {
            umount2(kDir.c_str(), MNT_DETACH);
        }
        StandInHostTest::TearDown();
    }

    // A session with a script of two steps.
    void OpenWithTwoSteps() {
        ASSERT_EQ(QorSLIMbusMVOpen(), 0);
        WriteAll(files.path() / "two.lst", "1,A\n2,B\n");
        ASSERT_EQ(QorSLIMbusMVFileLoad(In("two.lst").c_str()), 2);
    }
    std::string In(const char* name) const { return (files.path() / name).string(); }
    // The number of steps the host holds, told by a save.
    int Steps() { return QorSLIMbusMVFileSave(In("count.lst").c_str()); }

    const fs::path& DriveRoot() const { return drives.path(); }

    // The host's answer to a command text written straight into the command file.
    static std::string AnswerTo(const std::string& text) {
        WriteAll(kDir / morvane::kCommandFileName, text);
        return AwaitStatus();
    }
    // The first line of the next status file, once the host is done with its command.
    static std::string AwaitStatus() {
        EXPECT_TRUE(morvane::test::WaitFor([] {
            return Exists(kDir / morvane::kStatusFileName) &&
                   !Exists(kDir / morvane::kBusyFileName);
        })) << "no status";
        const std::string status = ReadAll(kDir / morvane::kStatusFileName);
        fs::remove(kDir / morvane::kStatusFileName);
        fs::remove(kDir / morvane::kCommandFileName);
        return status.substr(0, status.find('\n'));
    }

    void Mount(const char* options) {
        ASSERT_EQ(mount("tmpfs", kDir.c_str(), "tmpfs", 0, options), 0) << std::strerror(errno);
        mounted_ = true;
    }

    morvane::test::TempDir files;

private:
    bool mounted_ = false;
};

// One command against one planted fixture: the answer, and what the host leaves of the script
// and the files around it.
struct HostileCase {
    const char* name;
    friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
    bool needsRoot;
    std::function<std::string(Hostile&)> arrange;  // returns the path the command names
    std::function<int(const std::string&)> call;
    int result;
    std::function<void(Hostile&, const std::string&)> check;  // after the call
};

class HostileInput : public Hostile, public ::testing::WithParamInterface<HostileCase> {};

int Load(const std::string& path) {
    return QorSLIMbusMVFileLoad(path.c_str());
}
int Save(const std::string& path) {
    return QorSLIMbusMVFileSave(path.c_str());
}

void ScriptUntouched(Hostile& h, const std::string&) {
    EXPECT_EQ(QorSLIMbusMVFileSave((h.files.path() / "count.lst").string().c_str()), 2);
}

TEST_P(HostileInput, IsAnsweredAndTheHostServesOn) {
    const HostileCase& c = GetParam();
    if (c.needsRoot && !RunningAsRoot()) {
        GTEST_SKIP() << c.name << " needs root (mknod, or another user's file)";
    }
    auto host = Start();
    OpenWithTwoSteps();
    const std::string path = c.arrange(*this);
    // Answered, not timed out: the library's giving up is its -4, which is no row's answer, so a
    // host that did not answer in time fails the row by its result, however loaded the machine.
    ASSERT_NE(c.result, QOR_MORVANE_FILE_READ_ERROR) << c.name;
    EXPECT_EQ(c.call(path), c.result);
    c.check(*this, path);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203) << "the host serves on";
}

const HostileCase kInputs[] = {
    {"LoadOfAFifoWithNoWriter", false,
     [](Hostile& h) {
         mkfifo(h.In("pipe.lst").c_str(), 0600);
         return h.In("pipe.lst");
     },
     Load, QOR_MORVANE_NOT_FOUND, ScriptUntouched},
    {"LoadOfADirectory", false, [](Hostile& h) { return h.files.path().string(); }, Load,
     QOR_MORVANE_NOT_FOUND, ScriptUntouched},
    {"LoadOfProcSelfMem", false, [](Hostile&) { return std::string("/proc/self/mem"); }, Load,
     QOR_MORVANE_NOT_FOUND, ScriptUntouched},
    {"LoadOfDevZero", false, [](Hostile&) { return std::string("/dev/zero"); }, Load,
     QOR_MORVANE_NOT_FOUND, ScriptUntouched},
    {"LoadOfASparseGigabyte", false,
     [](Hostile& h) {
         const int fd = open(h.In("huge.lst").c_str(), O_WRONLY | O_CREAT, 0600);
         EXPECT_EQ(ftruncate(fd, off_t{1} << 30), 0);
         close(fd);
         return h.In("huge.lst");
     },
     Load, QOR_MORVANE_INVALID_VALUE, ScriptUntouched},
    {"SaveThroughLinksPlantedAtTheOldTemporaryNames", false,
     [](Hostile& h) {
         WriteAll(h.files.path() / "victim", "keep me");
         for (int pid = 1; pid < 4096; ++pid) {
             fs::create_symlink(h.files.path() / "victim",
                                h.files.path() / ("out.lst.tmp-" + std::to_string(pid)));
         }
         return h.In("out.lst");
     },
     Save, 2,
     [](Hostile& h, const std::string& path) {
         EXPECT_EQ(ReadAll(h.files.path() / "victim"), "keep me");
         EXPECT_NE(ReadAll(path).find("2,B"), std::string::npos);
     }},
    {"SaveOntoADeviceNode", true,
     [](Hostile& h) {
         EXPECT_EQ(mknod(h.In("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         return h.In("null");
     },
     Save, QOR_MORVANE_FILE_WRITE_ERROR,
     [](Hostile&, const std::string& path) {
         struct stat info {};
         ASSERT_EQ(lstat(path.c_str(), &info), 0);
         EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device node is still there";
     }},
    {"SaveOntoAFifo", false,
     [](Hostile& h) {
         mkfifo(h.In("pipe.lst").c_str(), 0600);
         return h.In("pipe.lst");
     },
     Save, QOR_MORVANE_FILE_WRITE_ERROR,
     [](Hostile&, const std::string& path) {
         struct stat info {};
         ASSERT_EQ(lstat(path.c_str(), &info), 0);
         EXPECT_TRUE(S_ISFIFO(info.st_mode));
     }},
    {"SaveKeepsModeAndOwner", false,
     [](Hostile& h) {
         WriteAll(h.files.path() / "private.lst", "old\n");
         fs::permissions(h.files.path() / "private.lst",
                         fs::perms::owner_read | fs::perms::owner_write);
         if (RunningAsRoot()) {
             EXPECT_EQ(chown(h.In("private.lst").c_str(), 65534, 65534), 0);
         }
         return h.In("private.lst");
     },
     Save, 2,
     [](Hostile&, const std::string& path) {
         struct stat info {};
         ASSERT_EQ(stat(path.c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0600u);
         if (RunningAsRoot()) {
             EXPECT_EQ(info.st_uid, 65534u);
         }
         EXPECT_NE(ReadAll(path).find("2,B"), std::string::npos);
     }},
    {"SaveOntoTheCommandFile", false,
     [](Hostile&) { return (kDir / morvane::kCommandFileName).string(); }, Save,
     QOR_MORVANE_FILE_WRITE_ERROR, ScriptUntouched},
    {"LoadOfTheStatusFile", false,
     [](Hostile&) { return (kDir / morvane::kStatusFileName).string(); }, Load,
     QOR_MORVANE_FILE_WRITE_ERROR, ScriptUntouched},
    {"DotsStopAtTheDriveRoot", false,
     [](Hostile&) { return std::string("C:\\..\\..\\..\\out.lst"); }, Save, 2,
     [](Hostile& h, const std::string&) {
         EXPECT_TRUE(Exists(h.DriveRoot() / "drive_c" / "out.lst"));
         EXPECT_FALSE(Exists(h.DriveRoot().parent_path() / "out.lst"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Host, HostileInput, ::testing::ValuesIn(kInputs), morvane::test::ByName());

TEST_F(Hostile, ACommandFileThatIsAFifoIsPassedOver) {
    auto host = Start();
    const fs::path command = kDir / morvane::kCommandFileName;
    ASSERT_EQ(mkfifo(command.c_str(), 0600), 0);
    close(open(command.c_str(), O_RDWR));  // a completed write of it, as the host sees it
    EXPECT_TRUE(host->process().waitForLine("not a regular file", std::chrono::seconds(5)));
    fs::remove(command);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
}

TEST_F(Hostile, ANulByteInACommandIsMalformed) {
    auto host = Start();
    ASSERT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(AnswerTo(std::string("FileLoad,004,a.lst\0.txt", 23)), "-7");
}

TEST_F(Hostile, AnOversizedCommandFileIsRefusedUnread) {
    auto host = Start();
    {
        std::ofstream big(kDir / "big.tmp", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) {
            big << block;
        }
    }
    fs::rename(kDir / "big.tmp", kDir / morvane::kCommandFileName);
    // Longer than any command the library sends: answered -7 without being read whole.
    EXPECT_EQ(AwaitStatus(), "-7");
    std::ifstream status("/proc/" + std::to_string(host->process().pid()) + "/status");
    std::string line;
    long peakKb = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            peakKb = std::stol(line.substr(6));
        }
    }
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 64 * 1024) << "peak resident size in KiB";
}

TEST_F(Hostile, AStopSignalEndsTheHostAtOnceAndDropsItsBusyFile) {
    for (const char* mode : {"--busy-forever", "--busy-ms"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> options = {mode};
        if (std::string(mode) == "--busy-ms") {
            options.push_back("60000");
        }
        auto host = Start(options);
        WriteAll(kDir / morvane::kCommandFileName, "Open,001");
        ASSERT_TRUE(morvane::test::WaitFor([] { return Exists(kDir / morvane::kBusyFileName); }));
        kill(host->process().pid(), SIGTERM);
        // Well within the 60 s it must not wait out; by its own loop, not by the overdue exit a
        // second after the request, which says nothing.
        EXPECT_EQ(host->process().waitExit(morvane::test::kEventBudget), 0);
        EXPECT_TRUE(host->process().waitForLine("stopped", morvane::test::kEventBudget));
        EXPECT_FALSE(Exists(kDir / morvane::kBusyFileName));
        fs::remove(kDir / morvane::kCommandFileName);
    }
}

TEST_F(Hostile, AKilledHostIsRestartedAndItsStaleBusyFileRemoved) {
    {
        auto host = Start({"--busy-forever"});
        WriteAll(kDir / morvane::kCommandFileName, "Open,001");
        ASSERT_TRUE(morvane::test::WaitFor([] { return Exists(kDir / morvane::kBusyFileName); }));
        kill(host->process().pid(), SIGKILL);
        host->process().waitExit(std::chrono::seconds(5));
    }
    ASSERT_TRUE(Exists(kDir / morvane::kBusyFileName)) << "left by the killed host";
    // Its command is older than the library's wait, so no caller waits for it any more: the new
    // host leaves it alone (a younger one it would answer first).
    fs::last_write_time(kDir / morvane::kCommandFileName,
                        fs::file_time_type::clock::now() - std::chrono::seconds(10));
    auto host = Start();
    EXPECT_TRUE(host->process().waitForLine("removed a stale busy file", std::chrono::seconds(5)))
        << "the removal is logged";

    EXPECT_FALSE(Exists(kDir / morvane::kBusyFileName));
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
}

// A client that writes while the host is busy: each write of the command file runs at most
// once, whatever events queue meanwhile, and one overwritten before it was read is logged as
// lost.
TEST_F(Hostile, WritesQueuedWhileBusyRunAtMostOnce) {
    auto host = Start({"--busy-ms", "500"});
    OpenWithTwoSteps();
    WriteAll(files.path() / "append.lst", "3,C\n4,D\n");
    WriteAll(kDir / morvane::kCommandFileName, "GetSWVersion,003");
    ASSERT_TRUE(morvane::test::WaitFor([] { return Exists(kDir / morvane::kBusyFileName); }));
    WriteAll(kDir / morvane::kCommandFileName, "Close,002");
    WriteAll(kDir / "unrelated.txt", "x");
    WriteAll(kDir / morvane::kCommandFileName, "FileAppend,006," + In("append.lst"));
    ASSERT_TRUE(host->process().waitForLine("it is lost", std::chrono::seconds(10)));
    // The append's answer first: the busy file's going alone may be the gap between the two
    // commands, before the append takes it again. On a loaded machine the 500 ms append may
    // take much longer.
    const auto appendAnswered = [&] {
        const std::vector<std::string>& lines = host->process().lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("FileAppend,006,") != std::string::npos;
        });
    };
    ASSERT_TRUE(appendAnswered() ||
                host->process().waitForLine("FileAppend,006,", std::chrono::seconds(30)));
    ASSERT_TRUE(morvane::test::WaitFor([] { return !Exists(kDir / morvane::kBusyFileName); }));
    fs::remove(kDir / morvane::kStatusFileName);
    fs::remove(kDir / morvane::kCommandFileName);
    fs::remove(kDir / "unrelated.txt");
    EXPECT_EQ(Steps(), 4) << "the append ran once, and the session is still open";
    const auto answered = host->answered();
    EXPECT_EQ(std::count_if(answered.begin(), answered.end(),
                            [](const std::string& line) {
                                return line.find("FileAppend,006,") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(std::count_if(answered.begin(), answered.end(),
                            [](const std::string& line) {
                                return line.find("Close,002") != std::string::npos;
                            }),
              0);
}

// Writes `text` into the control FIFO in one write.
void WriteControl(const fs::path& fifo, const std::string& text) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

// The control channel under careless writers: a line counts only once its newline has come,
// an over-long line is dropped whole, and a removed FIFO is made again.
TEST_F(Hostile, TheControlChannelTakesOnlyWholeLinesOfBoundedLength) {
    const fs::path fifo = files.path() / "control";
    auto host = Start({"--control", fifo.string()});
    // 3000 characters in one go: would be a rule if taken.
    WriteControl(fifo, "GetSWVersion result=-2" + std::string(3000, ' ') + "\n");
    ASSERT_TRUE(host->process().waitForLine("was dropped", std::chrono::seconds(5)));
    // A long comment in two pieces: its tail must not become a rule.
    WriteControl(fifo, "#" + std::string(1100, 'x'));
    ASSERT_TRUE(host->process().waitForLine("was dropped", std::chrono::seconds(5)));
    WriteControl(fifo, " GetSWVersion times=1 result=-2\n");
    // A rule of its own after it shows that the control input has been read up to here.
    WriteControl(fifo, "FileClearAll times=1 result=-9\n");
    ASSERT_TRUE(
        host->process().waitForLine("rule added first: FileClearAll", std::chrono::seconds(5)));
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);

    // Terminal escapes in a refused line, or in a rule's raw status, reach the log escaped.
    WriteControl(fifo, "Open \x1b[2J bogus\nClose times=1 raw-status=\x1b]0;x\x07 0\n");
    ASSERT_TRUE(host->process().waitForLine("rule added first: Close", std::chrono::seconds(5)));
    for (const auto& line : host->process().lines()) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "raw escape in the log";
    }
    std::string logged;
    for (const auto& line : host->process().lines()) {
        logged += line + "\n";
    }
    EXPECT_NE(logged.find("\\x1B[2J"), std::string::npos) << logged;
    EXPECT_EQ(QorSLIMbusMVClose(), -4) << "the raw status has no number";
    // The command's own log line shows them as every text for a person does.
    EXPECT_TRUE(host->process().waitForLine(
        "(rule: Close times=1 raw-status=<U+001B>]0;x<U+0007> 0)", std::chrono::seconds(5)));

    // Removed: noticed, made again, and rules written to the path then reach the host.
    fs::remove(fifo);
    ASSERT_TRUE(host->process().waitForLine("made it again", std::chrono::seconds(5)));
    WriteControl(fifo, "GetSWVersion times=1 result=-2\n");
    ASSERT_TRUE(host->process().waitForLine("rule added first", std::chrono::seconds(5)));
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), -2);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203) << "used once";

    // Replaced by a FIFO of someone else's: the writer that opened it is not left blocked.
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { WriteControl(fifo, "Close times=1 result=-5\n"); });
    const bool added = host->process().waitForLine("rule added first", std::chrono::seconds(5));
    if (!added) {
        const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // frees the writer
        writer.join();
        close(unblock);
        FAIL() << "the writer of a replaced FIFO was left blocked";
    }
    writer.join();
    EXPECT_EQ(QorSLIMbusMVClose(), -5);
}

// A flood of control lines does not keep commands waiting: the library's own two seconds
// would turn a late answer into -4.
TEST_F(Hostile, AFloodOfControlLinesLeavesCommandsAnswered) {
    const fs::path fifo = files.path() / "control";
    auto host = Start({"--control", fifo.string()});
    std::atomic<bool> done{false};
    std::thread flood([&] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const std::string lines = [] {
            std::string text;
            for (int i = 0; i < 1000; ++i) {
                text += "# a comment line of no consequence\n";
            }
            return text;
        }();
        for (int round = 0; round < 40 && !done; ++round) {
            (void)!write(fd, lines.data(), lines.size());
        }
        close(fd);
    });
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
    }
    done = true;
    flood.join();
}

TEST_F(Hostile, ARemovedDirectoryStopsTheHostWithStatusFour) {
    auto host = Start();
    fs::remove_all(kDir);
    fs::create_directories(kDir);
    EXPECT_EQ(host->process().waitExit(std::chrono::seconds(5)), 4);
    EXPECT_TRUE(host->process().waitForLine("was removed", std::chrono::seconds(1)));
}

TEST_F(Hostile, OnANearlyFullDiskTheStatusWinsOverTheReply) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    Mount("size=64k,mode=0755");
    auto host = Start();
    // Fill all but two pages: one for the library's command file, one for an answer.
    WriteAll(kDir / "filler", std::string(14 * 4096, 'x'));
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 0x010203);
}

}  // namespace
