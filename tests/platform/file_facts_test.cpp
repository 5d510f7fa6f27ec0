// SPDX-License-Identifier: MIT
// What stands at a path, the making of a file to hold and its removal: each kind of thing that
// can stand there.
#include "morvane/file_facts.h"
#include "morvane/small_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "param_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Plants one kind of thing at a path, then asks whether something is there, tries to make a
// regular file and tries to remove it. Each case gives the three answers expected in that order,
// all on the same path, so each step meets what the one before it left. A second part checks the
// facts told about a file's last write: its size, stamp and age.
struct Standing {
    const char* name;
    friend void PrintTo(const Standing& c, std::ostream* out) { *out << c.name; }
    std::function<void(const fs::path& at, const fs::path& dir)> plant;
    bool something;  // SomethingAt
    bool made;       // MakeRegularFile: a regular file stands there, never through a link
    bool removed;    // RemoveFile: nothing is left
};

class WhatStands : public ::testing::TestWithParam<Standing> {};

TEST_P(WhatStands, IsToldMadeAndRemovedAsItIs) {
    const Standing& c = GetParam();
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "busy file.txt";
    const fs::path target = dir.path() / "target.txt";
    c.plant(at, dir.path());
    EXPECT_EQ(morvane::SomethingAt(at.string()), c.something);
    EXPECT_EQ(morvane::MakeRegularFile(at.string()), c.made);
    // Making a file through the dangling link would create its target, gone.txt, and the path
    // itself would look no different.
    EXPECT_FALSE(fs::exists(dir.path() / "gone.txt")) << "made through a link";
    EXPECT_EQ(morvane::RemoveFile(at.string()), c.removed);
    // symlink_status doesn't follow links, so a dangling link left behind still counts as
    // something there.
    EXPECT_EQ(fs::symlink_status(at).type() == fs::file_type::not_found, c.removed);
    // Only "LinkToAFile" plants a target. Neither making nor removing may reach through the link
    // to it.
    if (fs::exists(target)) {
        EXPECT_EQ(morvane::test::ReadAll(target), "0\n") << "a link's target was touched";
    }
}

// With nothing there the file is made first, so the removal has something to remove. FIFOs and
// links are refused as regular files but can be removed, while a directory is neither made over
// nor removed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WhatStands,
    ::testing::Values(
        Standing{"Nothing", [](const fs::path&, const fs::path&) {}, false, true, true},
        Standing{"RegularFile",
                 [](const fs::path& at, const fs::path&) { morvane::test::WriteAll(at, "0\n"); },
                 true, true, true},
        Standing{"Directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
                 true, false, false},
        Standing{
            "Fifo",
            [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
            true, false, true},
        Standing{"LinkToAFile",
                 [](const fs::path& at, const fs::path& dir) {
                     morvane::test::WriteAll(dir / "target.txt", "0\n");
                     fs::create_symlink(dir / "target.txt", at);
                 },
                 true, false, true},
        Standing{"DanglingLink",
                 [](const fs::path& at, const fs::path& dir) {
                     fs::create_symlink(dir / "gone.txt", at);
                 },
                 true, false, true}),
    morvane::test::ByName());

TEST(FileFacts, AFilesWriteAndAgeAreToldOnlyOfAFile) {
    const morvane::test::TempDir dir;
    const fs::path at = dir.path() / "command file.txt";
    EXPECT_FALSE(morvane::ListedWriteOf(at.string()));
    EXPECT_FALSE(morvane::WrittenAgo(at.string()));
    // The directory exists, yet it gets no answer, just like the missing file above.
    EXPECT_FALSE(morvane::ListedWriteOf(dir.path().string()));
    morvane::test::WriteAll(at, "abc");
    const auto first = morvane::ListedWriteOf(at.string());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3u);
    // Written again with another length; the stamp has to tell the two writes apart.
    morvane::test::WriteAll(at, "abcd");
    const auto second = morvane::ListedWriteOf(at.string());
    ASSERT_TRUE(second);
    EXPECT_NE(second->stamp, first->stamp);
    const auto age = morvane::WrittenAgo(at.string());
    ASSERT_TRUE(age);
    // A day is a loose bound that still catches an age counted from the wrong epoch, which would
    // be off by years.
    EXPECT_LT(age->count(), 24LL * 3600 * 1000);  // written now, not at some other time
}

}  // namespace
