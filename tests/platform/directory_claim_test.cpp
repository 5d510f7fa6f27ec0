// SPDX-License-Identifier: MIT
// One claim of a directory at a time, by any spelling of it, given up with the claim.
#include "morvane/directory_claim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::DirectoryClaim;
using Result = DirectoryClaim::Result;

// Takes claims on temporary directories and checks who gets them. A claim lasts as long as its
// DirectoryClaim object, so the tests control it by the objects' lifetimes. Take tells apart a
// claim made, one held elsewhere and a path that can't be claimed, and all claims are made under
// this one owner name.
constexpr const char* kOwner = "morvane-platform-test";

TEST(DirectoryClaimOf, OneDirectoryIsClaimedOnceByAnySpelling) {
    const morvane::test::TempDir dir, other;
    const fs::path link = other.path() / "link to it";
    fs::create_directory_symlink(dir.path(), link);
    std::string error;
    auto first = std::make_unique<DirectoryClaim>();
    ASSERT_EQ(first->Take(dir.path().string(), kOwner, error), Result::Claimed) << error;
    // A trailing separator and a symbolic link both lead to the claimed directory, so comparing
    // the paths as text wouldn't find the clash.
    for (const fs::path& spelling : {fs::path(dir.withSeparator()), link}) {
        DirectoryClaim second;
        EXPECT_EQ(second.Take(spelling.string(), kOwner, error), Result::HeldElsewhere) << spelling;
    }
    DirectoryClaim another;
    EXPECT_EQ(another.Take(other.path().string(), kOwner, error), Result::Claimed) << error;
    // Destroying the holder gives the claim up, which is what lets the next Take succeed.
    first.reset();
    DirectoryClaim again;
    EXPECT_EQ(again.Take(dir.path().string(), kOwner, error), Result::Claimed) << error;
}

TEST(DirectoryClaimOf, NoDirectoryIsNoClaim) {
    const morvane::test::TempDir dir;
    morvane::test::WriteAll(dir.path() / "file", "x");
    // A path that doesn't exist and one that is a regular file fail alike.
    for (const char* name : {"missing", "file"}) {
        DirectoryClaim claim;
        std::string error;
        EXPECT_EQ(claim.Take((dir.path() / name).string(), kOwner, error), Result::Failed);
        EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    }
}

}  // namespace
