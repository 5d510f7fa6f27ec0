// SPDX-License-Identifier: MIT
// The trace of the traced library (the test build) in a bad way: whatever stands at the path
// MORVANE_TRACE names, every call gets the result it gets without a trace, nothing is written
// through a link or into what is not a regular file, and several processes appending to one
// file give whole lines.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "QorSLIMbusMorvane_IF.h"
#include "child_process.h"
#include "exchange_fixture.h"
#include "morvane/leading_decimal.h"
#include "morvane/library_trace.h"
#include "morvane/trace_line.h"
#include "param_name.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::Exists;
using morvane::test::ReadAll;
using morvane::test::RunningAsRoot;
using morvane::test::WriteAll;

const fs::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);
// As a plain int this is 66051, the number that must also stand at the start of the traced status
// line.
constexpr int kVersion = 0x010203;  // the stand-in's

// MORVANE_TRACE for the calls of one test.
class TraceVariable {
public:
    // Replaces any value already set, and the destructor removes the variable instead of restoring
    // that value, so the lifetimes of two of these must not overlap.
    explicit TraceVariable(const fs::path& path) {
        setenv(morvane::kTraceVariable, path.c_str(), 1);
    }
    ~TraceVariable() { unsetenv(morvane::kTraceVariable); }
};

// Open and GetSWVersion, the call that waits for a busy file and one that reads a status.
void CallsGetTheirResults() {
    EXPECT_EQ(QorSLIMbusMVOpen(), 0);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), kVersion);
}

// In a child, so that a limit or a signal stays there: the result of GetSWVersion, or what
// ended the child.
std::string InChild(const std::function<void()>& before) {
    const pid_t child = fork();
    if (child == 0) {
        before();
        const int result = QorSLIMbusMVGetSWVersion();
        // An exit status carries only eight bits, too few for the version, so the child compares
        // it here and passes on 0 or 1. _exit keeps the child from running the test program's exit
        // handlers or flushing its copied output.
        _exit(result == kVersion ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Asked first, because WEXITSTATUS means something only for a child that exited by itself.
    if (WIFSIGNALED(status)) {
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    }
    return WEXITSTATUS(status) == 0 ? "the version" : "another result";
}

// The trace lies in `place`, apart from the exchange directory, so a fault planted at the trace's
// path leaves the exchange with the host undisturbed.
class TraceFile : public morvane::test::StandInHostTest {
public:
    TraceFile() : StandInHostTest(kDir, HOSTSIM) {}

    void TearDown() override {
        if (mounted_) {
            // MNT_DETACH takes the mount away even if a file on it is still open, and it happens
            // here because `place` is destroyed only after TearDown.
            umount2(place.path().c_str(), MNT_DETACH);
        }
        StandInHostTest::TearDown();
    }
    // A file system of a few pages, filled to the last byte.
    bool MountFullFileSystem() {
        // On failure errno is left as mount set it, for the caller's message.
        if (mount("tmpfs", place.path().c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) {
            return false;
        }
        // Set before the filling starts, so that TearDown unmounts however that goes.
        mounted_ = true;
        const int fd = open((place.path() / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        // At most four blocks of 4096 bytes fit into 16k. A short write keeps the loop going; it
        // ends when write fails because no space is left.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        return true;
    }

    morvane::test::TempDir place;  // where the trace's path lies

private:
    bool mounted_ = false;
};

TEST_F(TraceFile, EachCallAppendsOneLineToAFileOfItsOwner) {
    auto host = Start();
    const fs::path trace = place.path() / "calls.jsonl";
    // With a known mask the mode check below does not depend on the shell: a file created as 0666
    // would end up 0644 under 022, so 0600 shows that the library itself asks for owner-only
    // access.
    const mode_t mask = umask(022);
    {
        TraceVariable variable(trace);
        EXPECT_EQ(QorSLIMbusMVGetDLLVersion(), 256);
        EXPECT_FALSE(Exists(trace)) << "GetDLLVersion touches no file";
        CallsGetTheirResults();
        EXPECT_EQ(QorSLIMbusMVFileLoad(nullptr), QOR_MORVANE_INVALID_VALUE);
    }
    umask(mask);
    EXPECT_EQ(QorSLIMbusMVClose(), 0) << "no trace once unset";
    struct stat info {};
    ASSERT_EQ(stat(trace.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto read = morvane::ParseLibraryTrace(ReadAll(trace));
    EXPECT_EQ(read.skipped, 0u);
    // Open, GetSWVersion and the refused FileLoad make three lines. GetDLLVersion adds none, and
    // Close runs after the variable is gone. The assertion also guards the indexing below.
    ASSERT_EQ(read.calls.size(), 3u) << ReadAll(trace);
    const morvane::TracedCall& open = read.calls[0];
    EXPECT_EQ(open.function, "QorSLIMbusMVOpen");
    EXPECT_EQ(open.pid, getpid());
    EXPECT_EQ(open.directory, kDir.string());
    EXPECT_EQ(open.command, "Open,001");
    ASSERT_FALSE(open.openLooks.empty());
    EXPECT_EQ(open.openLooks[0].busy, false);
    EXPECT_EQ(open.result, 0);
    const morvane::TracedCall& version = read.calls[1];
    EXPECT_EQ(version.command, "GetSWVersion,003");
    EXPECT_TRUE(version.openLooks.empty());
    ASSERT_TRUE(version.writtenMs);
    // The recorded times must follow the order of the exchange: called, command written, first
    // look, end of the last look, returned.
    EXPECT_LE(version.calledMs, *version.writtenMs);
    // Guards front() and back(): the first look has to find the status, the last one has to find
    // no busy file.
    ASSERT_GE(version.looks.size(), 2u);
    EXPECT_EQ(version.looks.front().status, true) << "the stand-in answers before the first look";
    EXPECT_EQ(version.looks.back().busy, false);
    EXPECT_GE(version.looks.front().ms, *version.writtenMs);
    EXPECT_LE(version.looks.back().toMs, version.returnedMs);
    EXPECT_EQ(version.statusRead, morvane::StatusRead::Read);
    EXPECT_EQ(morvane::LeadingDecimal(version.statusLine), kVersion);
    EXPECT_EQ(version.result, kVersion);
    const morvane::TracedCall& refused = read.calls[2];
    // A call refused for its argument still gets its line, with the directory but without a
    // command or a time of writing.
    EXPECT_EQ(refused.command, std::nullopt);
    EXPECT_EQ(refused.directory, kDir.string());
    EXPECT_FALSE(refused.writtenMs);
    EXPECT_EQ(refused.result, QOR_MORVANE_INVALID_VALUE);
}

struct Hostile {
    const char* name;
    // GoogleTest finds this through argument-dependent lookup and prints the case's name instead
    // of the bytes of the struct.
    friend void PrintTo(const Hostile& c, std::ostream* out) { *out << c.name; }
    bool needsRoot;
    // Plants what stands at the path; returns what must hold afterwards, "" when it holds.
    std::function<std::function<std::string()>(TraceFile&, const fs::path& path)> plant;
};

const Hostile kHostile[] = {
    {"SymbolicLinkToAFile", false,
     [](TraceFile& t, const fs::path& path) -> std::function<std::string()> {
         const fs::path target = t.place.path() / "target";
         WriteAll(target, "kept\n");
         fs::create_symlink(target, path);
         // `target` is captured by value, since the check runs after the planting function has
         // returned.
         return [target] { return ReadAll(target) == "kept\n" ? "" : "written through the link"; };
     }},
    {"DanglingSymbolicLink", false,
     [](TraceFile& t, const fs::path& path) -> std::function<std::string()> {
         const fs::path target = t.place.path() / "nothing";
         fs::create_symlink(target, path);
         // A plain open with O_CREAT follows a dangling link and creates its target, so a target
         // that now exists shows that the link was followed.
         return [target] { return Exists(target) ? "made through the link" : ""; };
     }},
    {"FifoWithoutAReader", false,
     [](TraceFile&, const fs::path& path) -> std::function<std::string()> {
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         // Nothing is left to check: a blocking open for writing would wait for a reader that
         // never comes, so the proof is that the calls return.
         return [] { return std::string(); };
     }},
    {"FifoWithAReader", false,
     [](TraceFile&, const fs::path& path) -> std::function<std::string()> {
         EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
         // O_NONBLOCK lets the reading end open without waiting for a writer. It stays open during
         // the calls, so a writer's open would succeed and bytes could really arrive.
         const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
         return [reader]() -> std::string {
             char byte = 0;
             // Only a positive count means that something was written; an empty FIFO gives 0
             // without a writer and -1 while one has it open.
             const ssize_t got = read(reader, &byte, 1);
             close(reader);
             return got > 0 ? "written into the FIFO" : "";
         };
     }},
    {"ReadOnlyFile", false,
     [](TraceFile&, const fs::path& path) -> std::function<std::string()> {
         WriteAll(path, "kept\n");
         fs::permissions(path, fs::perms::owner_read);
         return [path] {
             // Root writes a read-only file all the same; the calls' results must not change.
             return RunningAsRoot() || ReadAll(path) == "kept\n" ? "" : "written";
         };
     }},
    {"Directory", false,
     [](TraceFile&, const fs::path& path) -> std::function<std::string()> {
         fs::create_directory(path);
         return [path] { return fs::is_empty(path) ? "" : "written into"; };
     }},
    {"MissingDirectory", false,
     [](TraceFile&, const fs::path&) -> std::function<std::string()> {
         // Nothing is planted; the test itself picks a path below a directory that does not exist.
         return [] { return std::string(); };
     }},
    {"FullFileSystem", true,
     [](TraceFile& t, const fs::path&) -> std::function<std::string()> {
         // The mount covers `place`, so the path chosen before it now leads into the full file
         // system.
         EXPECT_TRUE(t.MountFullFileSystem()) << std::strerror(errno);
         return [] { return std::string(); };
     }},
};

class HostileTrace : public TraceFile, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileTrace, LeavesEveryResultUnchanged) {
    const Hostile& c = GetParam();
    // Decided before the host is started, so a skipped case leaves nothing to stop.
    if (c.needsRoot && !RunningAsRoot()) {
        GTEST_SKIP() << c.name << " needs root (a file system of its own)";
    }
    auto host = Start();
    const fs::path path = std::string(c.name) == "MissingDirectory"
                              ? place.path() / "missing" / "calls.jsonl"
                              : place.path() / "calls.jsonl";
    // Planted before the variable is set and checked once the calls are over. The returned
    // function holds what the check needs, such as the FIFO's reading end, which it closes; it
    // must therefore run just once.
    const auto holds = c.plant(*this, path);
    {
        TraceVariable variable(path);
        CallsGetTheirResults();
    }
    EXPECT_EQ(holds(), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileTrace, ::testing::ValuesIn(kHostile),
                         morvane::test::ByName());

// A write past the caller's file size limit raises SIGXFSZ, whose default ends the process.
TEST_F(TraceFile, AFileAtTheSizeLimitEndsNoCaller) {
    auto host = Start();
    const fs::path path = place.path() / "calls.jsonl";
    const std::string full(4096, 'x');
    WriteAll(path, full);
    const TraceVariable variable(path);
    EXPECT_EQ(InChild([] {
                  // The limit equals the size of the trace file, so a single appended byte would
                  // pass it, while the short command file stays well below. It is set in the
                  // child, because a lowered hard limit could not be raised again without
                  // privilege.
                  const rlimit limit{4096, 4096};
                  setrlimit(RLIMIT_FSIZE, &limit);
              }),
              "the version");
    // Not even part of a line may have been added.
    EXPECT_EQ(ReadAll(path), full);
}

// Many calls of two processes at once, each appending its line as the other does.
TEST_F(TraceFile, TwoProcessesGiveWholeLines) {
    auto host = Start();
    const fs::path path = place.path() / "calls.jsonl";
    // No trace line, so the parser must count it as skipped: exactly 1 below, and a torn line
    // would raise that number.
    const std::string earlier = "a line of another tool\n";
    WriteAll(path, earlier);
    // Set before the forks, so that both children inherit it and append to the same file.
    const TraceVariable variable(path);
    constexpr int kRefused = 2000;  // -7 at once, so that the two append side by side
    constexpr int kExchanges = 2;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            bool right = true;
            for (int i = 0; i < kRefused; ++i) {
                // The call stands left of &&, so it is made even after an earlier mismatch;
                // otherwise the child would append fewer lines than the counts below expect.
                right = QorSLIMbusMVFileCSVImport(nullptr, i) == QOR_MORVANE_INVALID_VALUE && right;
            }
            for (int i = 0; i < kExchanges; ++i) {
                right = QorSLIMbusMVGetSWVersion() == kVersion && right;
            }
            // Leaves the child here, so that it neither forks a child of its own in the next round
            // nor goes on to the checks.
            _exit(right ? 0 : 1);
        }
    }
    // Both children have to end before the file is read, or lines could still be missing.
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.substr(0, earlier.size()), earlier) << "appended, never truncated";
    const auto read = morvane::ParseLibraryTrace(text);
    EXPECT_EQ(read.skipped, 1u);
    // Each child makes 2000 refused calls and 2 exchanges, so 2 x 2002 = 4004 lines are due.
    ASSERT_EQ(read.calls.size(), 2u * (kRefused + kExchanges));
    for (const pid_t child : children) {
        int refused = 0;
        int exchanges = 0;
        // Counting by pid shows that each process wrote all its own lines, which the total alone
        // would not. Any result but the version counts as refused here; the children have already
        // compared the exact results.
        for (const auto& call : read.calls) {
            if (call.pid == child) {
                (call.result == kVersion ? exchanges : refused) += 1;
            }
        }
        EXPECT_EQ(refused, kRefused);
        EXPECT_EQ(exchanges, kExchanges);
    }
}

}  // namespace
