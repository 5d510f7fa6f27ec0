// SPDX-License-Identifier: MIT
// The directory's changes as Linux tells them: what each kind of change to a name says, the
// directory's going, and a wait that ends on input or on nothing.
#include "morvane/directory_changes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "param_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::DirectoryChange;
using morvane::DirectoryChanges;
using Wake = DirectoryChanges::Wake;

// Makes real changes in temporary directories and checks what DirectoryChanges tells of them. Each
// test opens the watch first, then acts, then calls Wait, and Read hands the waiting changes to a
// callback and returns whether the directory itself is gone. A case here is one such act with the
// flags it must give, gathered over every change told, since one act may be told in several
// pieces.
struct Change {
    const char* name;
    friend void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }
    // Done to `at` (which exists first with `existing`), `aside` lying outside the directory;
    // a descriptor left open until the changes are read, or -1.
    bool existing;
    std::function<int(const fs::path& at, const fs::path& aside)> act;
    bool made, finished, written;  // what is told of the name, all changes together
};

class ANameIn : public ::testing::TestWithParam<Change> {};

TEST_P(ANameIn, TellsWhatChanged) {
    const Change& c = GetParam();
    // Two directories, so that a file can be prepared outside the watched one and moved in. They
    // must lie on one filesystem, because rename doesn't cross between two.
    const morvane::test::TempDir dir, outside;
    const fs::path at = dir.path() / "__MV_CMD.TXT";
    if (c.existing) {
        // Done before the watch opens, so the making of the old file isn't among the changes told.
        morvane::test::WriteAll(at, "old");
    }
    DirectoryChanges changes(5);
    std::string error;
    ASSERT_TRUE(changes.Open(dir.withSeparator(), error)) << error;
    const int open = c.act(at, outside.path() / "new file");
    // The 30 seconds are only an upper bound for a slow machine; the wait ends as soon as a change
    // is there.
    ASSERT_EQ(changes.Wait(30000), Wake::Changed);
    bool made = false, finished = false, written = false, told = false;
    // False means the directory still stands. The ASSERT inside leaves only the callback, not the
    // test.
    EXPECT_FALSE(changes.Read([&](const DirectoryChange& change) {
        ASSERT_EQ(std::string(change.name), "__MV_CMD.TXT");
        // Noted apart from the flags, because a removal sets none of them and would otherwise look
        // the same as nothing being told.
        told = true;
        made |= change.made;
        finished |= change.finished;
        written |= change.written;
    }));
    EXPECT_TRUE(told);
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(written, c.written);
    // Closed only after the changes were read, so that the close can't show up among them as
    // finished.
    if (open >= 0) {
        close(open);
    }
}

// Opened for writing, with `text` written, and left open: no close is told.
int OpenAndWrite(const fs::path& at, const std::string& text) {
    // O_CREAT serves both the case where the file is missing and the one where it exists. Without
    // O_TRUNC, "new" simply overwrites the three bytes of "old".
    const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    // With empty text this writes 0 bytes, which changes nothing in the file, so "MadeAndLeftOpen"
    // expects no write to be told.
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return fd;
}

// A file moved in arrives whole under its name, so it counts as made, finished and written at
// once. One written in place was there before and isn't made, and it is finished only when its
// writer closes it.
INSTANTIATE_TEST_SUITE_P(Kinds, ANameIn,
                         ::testing::Values(Change{"MadeAndLeftOpen", false,
                                                  [](const fs::path& at, const fs::path&) {
                                                      return OpenAndWrite(at, "");
                                                  },
                                                  true, false, false},
                                           Change{"WrittenAndLeftOpen", true,
                                                  [](const fs::path& at, const fs::path&) {
                                                      return OpenAndWrite(at, "new");
                                                  },
                                                  false, false, true},
                                           Change{"WrittenAndClosed", true,
                                                  [](const fs::path& at, const fs::path&) {
                                                      morvane::test::WriteAll(at, "new");
                                                      return -1;
                                                  },
                                                  false, true, true},
                                           Change{"MovedIn", false,
                                                  [](const fs::path& at, const fs::path& aside) {
                                                      morvane::test::WriteAll(aside, "new");
                                                      fs::rename(aside, at);
                                                      return -1;
                                                  },
                                                  true, true, true},
                                           Change{"Removed", true,
                                                  [](const fs::path& at, const fs::path&) {
                                                      fs::remove(at);
                                                      return -1;
                                                  },
                                                  false, false, false}),
                         morvane::test::ByName());

TEST(DirectoryChangesOf, ADirectoryGoneIsTold) {
    // Held by pointer so that the directory can be removed in the middle of the test, while the
    // watch is still open.
    auto dir = std::make_unique<morvane::test::TempDir>();
    DirectoryChanges changes(5);
    std::string error;
    ASSERT_TRUE(changes.Open(dir->withSeparator(), error)) << error;
    dir.reset();
    ASSERT_EQ(changes.Wait(30000), Wake::Changed);
    // True here is the directory's going; the callback isn't needed for it.
    EXPECT_TRUE(changes.Read([](const DirectoryChange&) {}));
}

TEST(DirectoryChangesOf, AWaitEndsOnInputOrOnNothing) {
    const morvane::test::TempDir dir;
    DirectoryChanges changes(5);
    std::string error;
    ASSERT_TRUE(changes.Open(dir.withSeparator(), error)) << error;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    // A wait of 0 returns at once, and with an empty pipe and an untouched directory there is
    // nothing to tell.
    EXPECT_EQ(changes.Wait(0, input[0]), Wake::Quiet);
    ASSERT_EQ(write(input[1], "x", 1), 1);
    // The byte is left in the pipe and the directory hasn't changed, so only the input can have
    // ended this wait.
    EXPECT_EQ(changes.Wait(30000, input[0]), Wake::Input);
    close(input[0]);
    close(input[1]);
}

TEST(DirectoryChangesOf, NoDirectoryCannotBeWatched) {
    const morvane::test::TempDir dir;
    DirectoryChanges changes(5);
    std::string error;
    EXPECT_FALSE(changes.Open((dir.path() / "missing").string() + "/", error));
    EXPECT_NE(error.find("cannot watch"), std::string::npos) << error;
}

}  // namespace
