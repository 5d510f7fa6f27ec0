// SPDX-License-Identifier: MIT
// The exported functions through the shared library, with the real 200 ms timing. The library
// build under test has its fixed exchange directory in the build tree.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "exchange_fixture.h"
#include "morvane/constants.h"
#include "morvane/leading_decimal.h"
#include "param_name.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::Exists;
using morvane::test::ReadAll;
using morvane::test::WriteAll;

const fs::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);

// A host on a thread that answers every new command file at once. Its answer encodes the
// command number (and the CSV address), so a caller can tell that it got its own answer.
class InstantHost {
public:
    InstantHost() : thread_([this] { serve(); }) {}
    ~InstantHost() {
        stop_ = true;
        thread_.join();
    }
    // While held, a new command is answered with the busy file, kept until release().
    void holdBusy() { hold_ = true; }
    void release() { hold_ = false; }

    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    static int AnswerFor(const std::string& text) {
        const int number = morvane::LeadingDecimal(text.substr(text.find(',') + 1));
        const auto last = text.rfind(',');
        const int address = number == 7 ? morvane::LeadingDecimal(text.substr(last + 1)) : 0;
        return number * 100 + address;
    }

private:
    void serve() {
        fs::file_time_type lastStamp{};
        std::string lastText;
        while (!stop_) {
            std::error_code error;
            const fs::path command = kDir / morvane::kCommandFileName;
            const auto stamp = fs::last_write_time(command, error);
            if (!error && !Exists(kDir / morvane::kStatusFileName)) {
                const std::string text = ReadAll(command);
                // Each command file is answered once, however long the library takes to
                // remove it; an empty one, or one whose stamp moved while it was read, is still
                // being written (a stamp of the empty file would pass later for a new write).
                const bool still = fs::last_write_time(command, error) == stamp && !error;
                if (still && !text.empty() && (stamp != lastStamp || text != lastText)) {
                    lastStamp = stamp;
                    lastText = text;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        commands_.push_back(text);
                    }
                    if (hold_) {
                        WriteAll(kDir / morvane::kBusyFileName, "");
                        morvane::test::WaitFor([this] { return !hold_ || stop_; });
                    }
                    WriteAll(kDir / "status.tmp", std::to_string(AnswerFor(text)) + "\n");
                    // A command the library has given up meanwhile gets no late answer.
                    if (Exists(command)) {
                        fs::rename(kDir / "status.tmp", kDir / morvane::kStatusFileName, error);
                    }
                    fs::remove(kDir / "status.tmp", error);
                    fs::remove(kDir / morvane::kBusyFileName, error);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> hold_{false};
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

class Exports : public morvane::test::ExchangeDirTest {
protected:
    Exports() : ExchangeDirTest(kDir) {}
};

TEST_F(Exports, DllVersionNeedsNoHostAndNoDirectory) {
    fs::remove_all(kDir);
    EXPECT_EQ(QorSLIMbusMVGetDLLVersion(), 256);
    EXPECT_FALSE(Exists(kDir));
}

TEST_F(Exports, EveryCommandReachesTheHostAndReturnsItsAnswer) {
    InstantHost host;
    EXPECT_EQ(QorSLIMbusMVOpen(), 100);
    EXPECT_EQ(QorSLIMbusMVClose(), 200);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 300);
    EXPECT_EQ(QorSLIMbusMVFileLoad("l.lst"), 400);
    EXPECT_EQ(QorSLIMbusMVFileSave("s.lst"), 500);
    EXPECT_EQ(QorSLIMbusMVFileAppend("a.lst"), 600);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport("c.csv", 42), 742);
    EXPECT_EQ(QorSLIMbusMVFileXMLExport("x.xml"), 800);
    EXPECT_EQ(QorSLIMbusMVFileClearAll(), 900);
    const std::vector<std::string> commands = host.commands();
    const std::vector<std::string> expected = {"Open,001",
                                               "Close,002",
                                               "GetSWVersion,003",
                                               "FileLoad,004,l.lst",
                                               "FileSave,005,s.lst",
                                               "FileAppend,006,a.lst",
                                               "FileAppend,007,c.csv,42",
                                               "FileXMLExport,008,x.xml",
                                               "FileClearAll,009"};
    EXPECT_EQ(commands, expected);
    // A success leaves no exchange file behind. On Windows a file another process holds open
    // cannot be removed, and this fake host may still be reading the last command file when the
    // library removes it; the library passes over that in silence, and the next exchange
    // removes the file before it writes its own.
    for (const char* name :
         {morvane::kBusyFileName, morvane::kStatusFileName, morvane::kReplyFileName}) {
        EXPECT_FALSE(Exists(kDir / name)) << name;
    }
#ifndef _WIN32
    EXPECT_FALSE(Exists(kDir / morvane::kCommandFileName));
#endif
}

// How long each wait lasts is the engine's, counted in exchange_test.cpp with the exported
// functions' own settings (ShippedContext); here only what the calls leave.
TEST_F(Exports, NoHostGivesReadErrorAndLeavesTheCommand) {
    EXPECT_EQ(QorSLIMbusMVFileClearAll(), QOR_MORVANE_FILE_READ_ERROR);
    EXPECT_EQ(ReadAll(kDir / morvane::kCommandFileName), "FileClearAll,009");
}

TEST_F(Exports, MissingDirectoryGivesWriteErrorAndIsNotMade) {
    fs::remove_all(kDir);
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_FALSE(Exists(kDir)) << "the library never creates the exchange directory";
}

TEST_F(Exports, OpenClearsALeftoverBusyFileWhereOtherCommandsAreRefused) {
    WriteAll(kDir / morvane::kBusyFileName, "");
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_COMMAND_BUSY);
    InstantHost host;
    EXPECT_EQ(QorSLIMbusMVOpen(), 100);
}

TEST_F(Exports, UnsendableInputIsRefusedWithoutTouchingAFile) {
    WriteAll(kDir / morvane::kStatusFileName, "stale");
    const std::string tooLong(600, 'x');
    EXPECT_EQ(QorSLIMbusMVFileLoad(nullptr), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport(nullptr, 3), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(QorSLIMbusMVFileSave(tooLong.c_str()), QOR_MORVANE_INVALID_VALUE);
    EXPECT_FALSE(Exists(kDir / morvane::kCommandFileName));
    EXPECT_EQ(ReadAll(kDir / morvane::kStatusFileName), "stale");
}

// A command text is one line: a path with a line break anywhere is refused before anything is
// written. Every other byte goes through as it is.
struct LineBreak {
    const char* name;
    friend void PrintTo(const LineBreak& c, std::ostream* out) { *out << c.name; }
    const char* path;
};

class ExportsLineBreak : public Exports, public ::testing::WithParamInterface<LineBreak> {};

TEST_P(ExportsLineBreak, IsRefusedWithNothingWritten) {
    const char* path = GetParam().path;
    for (const auto& call : {QorSLIMbusMVFileLoad, QorSLIMbusMVFileSave, QorSLIMbusMVFileAppend,
                             QorSLIMbusMVFileXMLExport}) {
        EXPECT_EQ(call(path), QOR_MORVANE_INVALID_VALUE);
    }
    EXPECT_EQ(QorSLIMbusMVFileCSVImport(path, 3), QOR_MORVANE_INVALID_VALUE);
    EXPECT_FALSE(Exists(kDir / morvane::kCommandFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ExportsLineBreak,
    ::testing::Values(LineBreak{"LfAtTheEnd", "C:\\a.lst\n"},
                      LineBreak{"LfInTheMiddle", "line1\nline2.lst"},
                      LineBreak{"LfAtTheStart", "\na.lst"}, LineBreak{"CrAtTheEnd", "a.lst\r"},
                      LineBreak{"CrInTheMiddle", "a\rb.lst"}, LineBreak{"CrAtTheStart", "\ra.lst"},
                      LineBreak{"CrLfSmugglingACommand", "C:\\a.lst\r\nClose,002"},
                      LineBreak{"CrLfAtTheStart", "\r\na.lst"},
                      LineBreak{"CrLfAtTheEnd", "a.lst\r\n"}),
    morvane::test::ByName());

TEST_F(Exports, TabsCommasAndPercentsGoThroughAsTheyAre) {
    InstantHost host;
    EXPECT_EQ(QorSLIMbusMVFileLoad("a\tb,c%d\"e\".lst"), 400);
    EXPECT_EQ(host.commands(), std::vector<std::string>{"FileLoad,004,a\tb,c%d\"e\".lst"});
}

TEST_F(Exports, CallsFromSeveralThreadsTakeTurns) {
    InstantHost host;
    std::vector<int> results(3, 0);
    std::vector<std::thread> callers;
    callers.emplace_back([&] { results[0] = QorSLIMbusMVClose(); });
    callers.emplace_back([&] { results[1] = QorSLIMbusMVFileXMLExport("x.xml"); });
    callers.emplace_back([&] { results[2] = QorSLIMbusMVFileCSVImport("c.csv", 9); });
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(results, (std::vector<int>{200, 800, 709}));
    EXPECT_EQ(host.commands().size(), 3u);
}

#ifndef _WIN32
// Waits up to `timeout` for `fd` to be readable.
bool Readable(int fd, std::chrono::milliseconds timeout) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(timeout.count())) == 1;
}

// A fork while another thread is inside a call, as a process pool started from a program with
// a worker thread does: the child's own call runs once the parent's exchange is over, and the
// parent's next call is not held up by the child, which lives on.
TEST_F(Exports, AForkDuringACallLeavesChildAndParentFree) {
    InstantHost host;
    host.holdBusy();
    int parentResult = 0;
    std::thread caller([&] { parentResult = QorSLIMbusMVClose(); });
    ASSERT_TRUE(morvane::test::WaitFor([] { return Exists(kDir / morvane::kBusyFileName); }));
    int resultPipe[2];
    int holdPipe[2];
    ASSERT_EQ(pipe(resultPipe), 0);
    ASSERT_EQ(pipe(holdPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(holdPipe[1]);
        close(resultPipe[0]);
        const int result = QorSLIMbusMVGetSWVersion();
        (void)!write(resultPipe[1], &result, sizeof result);
        char byte;
        (void)!read(holdPipe[0], &byte, 1);  // lives on until the parent is done
        _exit(0);
    }
    close(resultPipe[1]);
    close(holdPipe[0]);
    // However the test ends, the child goes with it.
    struct Reaper {
        pid_t pid;
        int fds[2];
        void reap() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                close(fds[0]);
                close(fds[1]);
                pid = -1;
            }
        }
        ~Reaper() { reap(); }
    } reaper{child, {holdPipe[1], resultPipe[0]}};
    host.release();
    caller.join();
    EXPECT_EQ(parentResult, 200);

    int childResult = 0;
    ASSERT_TRUE(Readable(resultPipe[0], std::chrono::seconds(20)))
        << "the child's call never returned";
    ASSERT_EQ(read(resultPipe[0], &childResult, sizeof childResult),
              static_cast<ssize_t>(sizeof childResult));
    EXPECT_EQ(childResult, 300);

    auto next = std::async(std::launch::async, [] { return QorSLIMbusMVFileClearAll(); });
    const bool returned = next.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    reaper.reap();  // a call held by the child returns once the child is gone
    EXPECT_TRUE(returned) << "the parent's next call waited for the child";
    EXPECT_EQ(next.get(), 900);
}
#endif

}  // namespace
