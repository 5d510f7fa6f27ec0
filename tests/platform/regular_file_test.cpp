// SPDX-License-Identifier: MIT
// A regular file opened for reading, and nothing else: each kind of thing that can stand at a
// path, with links followed or not, and the bounded reads of what was opened.
#include "morvane/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "param_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::RegularFile;
using Links = RegularFile::Links;

struct Standing {
    const char* name;
    friend void PrintTo(const Standing& c, std::ostream* out) { *out << c.name; }
    std::function<void(const fs::path& at, const fs::path& dir)> plant;
    Links links;
    bool present;
    bool open;  // else special, when present
};

class AtThePath : public ::testing::TestWithParam<Standing> {};

// Nothing but a regular file is ever opened; a FIFO is not opened at all, so nothing blocks.
TEST_P(AtThePath, OnlyARegularFileIsOpened) {
    const Standing& c = GetParam();
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "status file.txt";
    c.plant(at, dir.path());
    const RegularFile file(at.string(), c.links);
    EXPECT_EQ(file.present(), c.present);
    EXPECT_EQ(file.open(), c.open);
    EXPECT_EQ(file.special(), c.present && !c.open);
}

const auto kWritten = [](const fs::path& at, const fs::path&) {
    morvane::test::WriteAll(at, "0\n");
};
const auto kLinkToWritten = [](const fs::path& at, const fs::path& dir) {
    morvane::test::WriteAll(dir / "target.txt", "0\n");
    fs::create_symlink(dir / "target.txt", at);
};

INSTANTIATE_TEST_SUITE_P(
    Kinds, AtThePath,
    ::testing::Values(
        Standing{"Nothing", [](const fs::path&, const fs::path&) {}, Links::Follow, false, false},
        Standing{"RegularFile", kWritten, Links::DoNotFollow, true, true},
        Standing{"EmptyFile",
                 [](const fs::path& at, const fs::path&) { morvane::test::WriteAll(at, ""); },
                 Links::DoNotFollow, true, true},
        Standing{"Directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
                 Links::Follow, true, false},
        Standing{
            "Fifo",
            [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
            Links::Follow, true, false},
        Standing{"LinkToADevice",
                 [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); },
                 Links::Follow, true, false},
        Standing{"LinkFollowed", kLinkToWritten, Links::Follow, true, true},
        Standing{"LinkNotFollowed", kLinkToWritten, Links::DoNotFollow, true, false},
        Standing{"DanglingLinkFollowed",
                 [](const fs::path& at, const fs::path& dir) {
                     fs::create_symlink(dir / "gone.txt", at);
                 },
                 Links::Follow, false, false}),
    morvane::test::ByName());

TEST(RegularFileRead, IsBoundedByTheBufferAndStopsAtTheFirstLineEnd) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "status.txt";
    morvane::test::WriteAll(at, "-3\nthe rest\n");
    {
        RegularFile file(at.string(), Links::DoNotFollow);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(file.size(), 12u);
        char buffer[16] = {};
        EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer, true), 3);
        EXPECT_EQ(std::string(buffer, 3), "-3\n") << "the line end is kept, nothing after it";
    }
    {
        RegularFile file(at.string(), Links::DoNotFollow);
        char buffer[4] = {};
        EXPECT_EQ(file.ReadUpTo(buffer, sizeof buffer, false), 4) << "never past the buffer";
        EXPECT_EQ(std::string(buffer, 4), "-3\nt");
        EXPECT_EQ(file.Head(100), "he rest\n") << "on from where the last read ended";
    }
    {
        RegularFile file(at.string(), Links::DoNotFollow);
        ASSERT_TRUE(file.Seek(3));
        EXPECT_EQ(file.Head(3), "the");
    }
    RegularFile none((dir.path() / "none").string(), Links::Follow);
    EXPECT_EQ(none.Head(10), "") << "nothing of a file not open";
}

// Each write is told apart from the one before, by its size or its time.
TEST(RegularFileRead, TellsOneWriteFromAnother) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "cmd.txt";
    morvane::test::WriteAll(at, "Open,001");
    const std::string first = RegularFile(at.string(), Links::DoNotFollow).Write();
    EXPECT_EQ(RegularFile(at.string(), Links::DoNotFollow).Write(), first) << "the same write";
    morvane::test::WriteAll(at, "Close,002");
    EXPECT_NE(RegularFile(at.string(), Links::DoNotFollow).Write(), first);
}

// A file written to after it was made keeps its making apart from its last write: the watch
// takes the library's write of a command from it, whatever the host wrote to the file since.
TEST(RegularFileRead, TellsItsMakingApartFromItsLastWrite) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "cmd.txt";
    const auto nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const long long beforeNs = nowNs();
    morvane::test::WriteAll(at, "Open,001");
    const long long afterNs = nowNs();
    const timespec later[2] = {{0, UTIME_OMIT}, {afterNs / 1000000000 + 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at.c_str(), later, 0), 0);
    const RegularFile file(at.string(), Links::DoNotFollow);
    ASSERT_TRUE(file.open());
    EXPECT_GE(file.modifiedNs(), afterNs + 3599'000'000'000LL);
    if (file.createdNs() == 0) {
        GTEST_SKIP() << "the file system at " << dir.path() << " does not tell a file's making";
    }
    // File times are taken from a coarse clock: a few ms either side.
    EXPECT_GE(file.createdNs(), beforeNs - 50'000'000);
    EXPECT_LE(file.createdNs(), afterNs + 50'000'000);
}

}  // namespace
