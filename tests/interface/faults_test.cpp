// SPDX-License-Identifier: MIT
// What a caller sees when the exchange directory is in a bad way: a table of situations through
// the library itself, each with its result, how long the call takes and what it leaves behind.
// Situations that need another user or a file system of their own run when the tests run as
// root and are skipped with a message otherwise.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "QorSLIMbusMorvane_IF.h"
#include "child_process.h"
#include "exchange.h"
#include "exchange_fixture.h"
#include "morvane/constants.h"
#include "param_name.h"
#include "platform_files.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvane::kBusyFileName;
using morvane::kCommandFileName;
using morvane::kStatusFileName;
using morvane::test::Exists;
using morvane::test::RunningAsRoot;
using morvane::test::WriteAll;

const fs::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);
constexpr const char* kFiller = "filler";

enum class Duration { AtOnce, AboutTwoSeconds };

// Who makes the call.
enum class Caller {
    Self,
    WithoutPasswordEntry,  // a user id that the password database does not know (root only)
    OtherUser,             // a user other than the directory's owner (as root: nobody)
};

uid_t UnknownUserId() {
    uid_t uid = 54321;
    while (getpwuid(uid) != nullptr) {
        ++uid;
    }
    return uid;
}

struct Outcome {
    int result = 0;
    double seconds = 0;
};

Outcome Timed(const std::function<int()>& call) {
    const auto start = Clock::now();
    const int result = call();
    return {result, std::chrono::duration<double>(Clock::now() - start).count()};
}

// Runs `call` in a child process under `uid`, in `workDir`; the child reports back through a
// pipe, so a hang shows as a failure here rather than a stuck test. `beforeDrop` runs in the
// child while it is still root: what it loads is loaded wherever the build tree lies, also
// under a directory that other users cannot enter.
Outcome RunAs(uid_t uid, const fs::path& workDir, const std::function<int()>& call,
              const std::function<void()>& beforeDrop = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        Outcome outcome{};
        if (beforeDrop) {
            beforeDrop();
        }
        if (chdir(workDir.c_str()) == 0 && setgroups(0, nullptr) == 0 && setgid(uid) == 0 &&
            setuid(uid) == 0) {
            outcome = Timed(call);
        } else {
            outcome.result = 1000;  // could not become the user
        }
        (void)!write(pipeFds[1], &outcome, sizeof outcome);
        _exit(0);
    }
    close(pipeFds[1]);
    Outcome outcome{9999, 0};
    pollfd ready{pipeFds[0], POLLIN, 0};
    if (poll(&ready, 1, 20000) == 1) {
        (void)!read(pipeFds[0], &outcome, sizeof outcome);
    } else {
        kill(child, SIGKILL);
    }
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return outcome;
}

// The shipped library, whose directory comes from the password database; loaded only in a
// child process, before it becomes a user that has no entry there, and called only as that
// user, so no real exchange directory is ever touched.
int (*shippedClose)() = nullptr;
bool shippedLoaded = false;

// The shipped library keeps no trace: MORVANE_TRACE names a file where the caller stands, and
// nothing may appear there.
void LoadTheShippedLibrary() {
    setenv("MORVANE_TRACE", "trace.jsonl", 1);
    void* library = dlopen(SHIPPED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    shippedLoaded = library != nullptr;
    if (library != nullptr) {
        shippedClose = reinterpret_cast<int (*)()>(dlsym(library, "QorSLIMbusMVClose"));
    }
}

int CloseThroughTheShippedLibrary() {
    if (!shippedLoaded) {
        return 2000;
    }
    return shippedClose != nullptr ? shippedClose() : 2001;
}

class Faults;

struct FaultCase {
    const char* name;
    friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
    Caller caller;
    bool needsRoot;
    std::function<void()> beforeDrop;  // run as root in the caller's process, for other users
    std::function<void(Faults&)> arrange;
    std::function<int()> call;
    int result;
    Duration duration;
    std::set<std::string> filesLeft;  // in the exchange directory
};

class Faults : public morvane::test::ExchangeDirTest,
               public ::testing::WithParamInterface<FaultCase> {
public:
    Faults() : ExchangeDirTest(kDir) {}

    // A file system of a few pages on the exchange directory, filled to the last byte.
    void MountFullFileSystem() {
        ASSERT_EQ(mount("tmpfs", kDir.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0)
            << std::strerror(errno);
        mounted_ = true;
        const int fd = open((kDir / kFiller).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    // A directory the caller may not write, with a status file an earlier exchange left.
    void LeaveStatusInReadOnlyDirectory() {
        WriteAll(kDir / kStatusFileName, "0\n");
        fs::permissions(kDir, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    void PlantFifo(const char* name) { ASSERT_EQ(mkfifo((kDir / name).c_str(), 0644), 0); }
    // A broken host: a FIFO appears at the status path once the command is there.
    void FifoAnswersTheCommand() {
        broken_ = std::thread([] {
            morvane::test::WaitFor([] { return Exists(kDir / kCommandFileName); });
            mkfifo((kDir / kStatusFileName).c_str(), 0644);
        });
    }

protected:
    void TearDown() override {
        if (broken_.joinable()) {
            broken_.join();
        }
        if (mounted_) {
            umount2(kDir.c_str(), MNT_DETACH);
        }
        fs::permissions(kDir, fs::perms::owner_all, fs::perm_options::add);
        ExchangeDirTest::TearDown();
    }

private:
    bool mounted_ = false;
    std::thread broken_;
};

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_P(Faults, CallerSeesAClearResult) {
    const FaultCase& c = GetParam();
    if (c.needsRoot && !RunningAsRoot()) {
        GTEST_SKIP() << c.name << " needs root (another user id or a file system of its own)";
    }
    if (c.caller == Caller::WithoutPasswordEntry && SHIPPED_DIRECTORY_IS_FIXED) {
        GTEST_SKIP() << "the shipped library has a fixed directory of its own";
    }
    c.arrange(*this);
    if (HasFatalFailure()) {
        return;
    }
    morvane::test::TempDir workDir;
    Outcome outcome;
    switch (c.caller) {
        case Caller::Self: outcome = Timed(c.call); break;
        case Caller::WithoutPasswordEntry:
            fs::permissions(workDir.path(), fs::perms::all);  // a trace could be written there
            outcome = RunAs(UnknownUserId(), workDir.path(), c.call, c.beforeDrop);
            break;
        case Caller::OtherUser:
            fs::permissions(workDir.path(), fs::perms::all);
            outcome = RunningAsRoot() ? RunAs(65534, workDir.path(), c.call) : Timed(c.call);
            break;
    }
    EXPECT_EQ(outcome.result, c.result);
    if (c.duration == Duration::AtOnce) {
        EXPECT_LT(outcome.seconds, 1.0);  // not the 2 s of ten looks
    } else {
        EXPECT_GE(outcome.seconds, 1.9);
        EXPECT_LT(outcome.seconds, 3.5);
    }
    std::set<std::string> left = FilesIn(kDir);
    left.erase(kFiller);
    EXPECT_EQ(left, c.filesLeft);
    EXPECT_TRUE(FilesIn(workDir.path()).empty()) << "nothing is written where the caller stands";
}

const FaultCase kCases[] = {
    {"NoPasswordEntry",
     Caller::WithoutPasswordEntry,
     true,
     LoadTheShippedLibrary,
     [](Faults&) {},
     CloseThroughTheShippedLibrary,
     QOR_MORVANE_FILE_WRITE_ERROR,
     Duration::AtOnce,
     {}},
    {"FullDisk",
     Caller::Self,
     true,
     {},
     [](Faults& f) { f.MountFullFileSystem(); },
     [] { return QorSLIMbusMVFileLoad("x.lst"); },
     QOR_MORVANE_FILE_WRITE_ERROR,
     Duration::AtOnce,
     {}},
    {"LeftoverStatusInADirectoryTheCallerCannotWrite",
     Caller::OtherUser,
     false,
     {},
     [](Faults& f) { f.LeaveStatusInReadOnlyDirectory(); },
     [] { return QorSLIMbusMVClose(); },
     QOR_MORVANE_FILE_WRITE_ERROR,
     Duration::AtOnce,
     {kStatusFileName}},
    {"FifoAtTheBusyPath",
     Caller::Self,
     false,
     {},
     [](Faults& f) { f.PlantFifo(kBusyFileName); },
     [] { return QorSLIMbusMVClose(); },
     QOR_MORVANE_COMMAND_BUSY,
     Duration::AtOnce,
     {kBusyFileName}},
    {"FifoAtTheStatusPath",
     Caller::Self,
     false,
     {},
     [](Faults& f) { f.FifoAnswersTheCommand(); },
     [] { return QorSLIMbusMVFileClearAll(); },
     QOR_MORVANE_FILE_READ_ERROR,
     Duration::AboutTwoSeconds,
     {kCommandFileName, kStatusFileName}},
};

// A status that an earlier exchange left and that the caller cannot remove, while the command
// file can still be written: a sticky directory open to all, the status another user's. The
// call must fail before it sends anything, for the old status would be read as its answer.
TEST(ExchangeGuard, AStatusTheCallerCannotRemoveStopsTheCommand) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root, to call as another user";
    }
    morvane::test::TempDir root;
    fs::permissions(root.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path dir = root.path() / "sticky";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    WriteAll(dir / kStatusFileName, "0\n");  // owned by root
    morvane::test::TempDir workDir;
    fs::permissions(workDir.path(), fs::perms::all);
    const Outcome outcome = RunAs(65534, workDir.path(), [&] {
        const morvane::ExchangeContext context = morvane::ShippedContext(
            dir.string() + "/", morvane::os::PlatformFiles(),
            [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); });
        return morvane::ExchangeCommand(context, "Close,002");
    });
    EXPECT_EQ(outcome.result, QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_EQ(morvane::test::ReadAll(dir / kStatusFileName), "0\n");
    EXPECT_FALSE(Exists(dir / kCommandFileName)) << "no command may be sent";
}

INSTANTIATE_TEST_SUITE_P(Exchange, Faults, ::testing::ValuesIn(kCases), morvane::test::ByName());

}  // namespace
