// SPDX-License-Identifier: MIT
#include "host_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "param_name.h"

namespace {

using morvane::cli::HostPath;

// One row of the table: `typed`, resolved under `rules` against `workingDir`, must give exactly
// `sent`. The rules travel as data, so Windows rows and POSIX rows run in the same build on either
// platform. PrintTo makes a failure show the row's name instead of the struct's raw bytes.
struct PathCase {
    const char* name;
    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
    morvane::PathRules rules;
    const char* workingDir;
    const char* typed;
    const char* sent;
};

class HostPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(HostPathTest, IsAbsoluteAgainstTheWorkingDirectory) {
    const PathCase& c = GetParam();
    EXPECT_EQ(HostPath(c.typed, c.workingDir, c.rules), c.sent);
}

constexpr auto P = morvane::kPosixPaths;
constexpr auto W = morvane::kWindowsPaths;

// ".." is kept because folding it textually could name another file where the folder is a symbolic
// link. For Windows, drive letters compare without regard to case: "C:a.lst" under "c:\work" gives
// "c:\work\a.lst", with the working directory's own spelling. "D:a.lst" under "C:\work" has no
// known directory on D, so it lands at that drive's root. Under POSIX rules, drive paths and paths
// rooted at a backslash pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cli, HostPathTest,
    ::testing::Values(
        PathCase{"PosixRelative", P, "/home/me/work", "a.lst", "/home/me/work/a.lst"},
        PathCase{"PosixRelativeInAFolder", P, "/home/me", "sub/a.lst", "/home/me/sub/a.lst"},
        PathCase{"PosixDotDropped", P, "/home/me", "./a.lst", "/home/me/a.lst"},
        PathCase{"PosixDotDotKept", P, "/home/me", "../a.lst", "/home/me/../a.lst"},
        PathCase{"PosixRootWorkingDir", P, "/", "a.lst", "/a.lst"},
        PathCase{"PosixAbsoluteUnchanged", P, "/home/me", "/tmp/a.lst", "/tmp/a.lst"},
        PathCase{"PosixWindowsDrivePathUnchanged", P, "/home/me", "C:\\mva\\a.lst",
                 "C:\\mva\\a.lst"},
        PathCase{"PosixBackslashRootedUnchanged", P, "/home/me", "\\mva\\a.lst", "\\mva\\a.lst"},
        PathCase{"PosixCommaAndBlanksKept", P, "/w", "a b,c.lst", "/w/a b,c.lst"},
        PathCase{"EmptyStaysEmpty", P, "/home/me", "", ""},
        PathCase{"WindowsRelative", W, "C:\\work", "a.lst", "C:\\work\\a.lst"},
        PathCase{"WindowsDotDropped", W, "C:\\work\\", ".\\a.lst", "C:\\work\\a.lst"},
        PathCase{"WindowsAbsoluteUnchanged", W, "C:\\work", "D:\\x\\a.lst", "D:\\x\\a.lst"},
        PathCase{"WindowsForwardSlashAbsolute", W, "C:\\work", "d:/x/a.lst", "d:/x/a.lst"},
        PathCase{"WindowsUncUnchanged", W, "C:\\work", "\\\\srv\\share\\a.lst",
                 "\\\\srv\\share\\a.lst"},
        PathCase{"WindowsRootedTakesTheDrive", W, "C:\\work", "\\mva\\a.lst", "C:\\mva\\a.lst"},
        PathCase{"WindowsSameDriveRelative", W, "c:\\work", "C:a.lst", "c:\\work\\a.lst"},
        PathCase{"WindowsOtherDriveRelative", W, "C:\\work", "D:a.lst", "D:\\a.lst"}),
    morvane::test::ByName());

}  // namespace
