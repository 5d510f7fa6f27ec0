// SPDX-License-Identifier: MIT
// Where a path begins at a root, under each platform's rules.
#include "morvane/path_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "param_name.h"

namespace {

// Puts each path through IsAbsolute twice, once with the POSIX rules and once with the Windows
// ones. The rules are passed in as an argument, so both sets are checked on whatever platform the
// tests run. Each case holds the path and the two answers.
struct Rooted {
    const char* name;
    friend void PrintTo(const Rooted& c, std::ostream* out) { *out << c.name; }
    const char* path;
    bool posix;
    bool windows;
};

class IsAbsolute : public ::testing::TestWithParam<Rooted> {};

TEST_P(IsAbsolute, UnderEachPlatformsRules) {
    const Rooted& c = GetParam();
    EXPECT_EQ(morvane::IsAbsolute(c.path, morvane::kPosixPaths), c.posix);
    EXPECT_EQ(morvane::IsAbsolute(c.path, morvane::kWindowsPaths), c.windows);
}

// Under the Windows rules a drive needs a letter, a colon and then a slash of either kind, so
// "C:mva" and "C:" don't count. A single leading slash or backslash isn't enough either, but two
// of them are.
INSTANTIATE_TEST_SUITE_P(PathRules, IsAbsolute,
                         ::testing::Values(Rooted{"Empty", "", false, false},
                                           Rooted{"Relative", "a b/x", false, false},
                                           Rooted{"Slash", "/tmp/x/", true, false},
                                           Rooted{"Backslash", "\\mva\\tmp", false, false},
                                           Rooted{"Drive", "C:\\mva\\tmp\\", false, true},
                                           Rooted{"DriveSlash", "z:/build/x/", false, true},
                                           Rooted{"DriveRelative", "C:mva", false, false},
                                           Rooted{"DriveAlone", "C:", false, false},
                                           Rooted{"NotADrive", "1:\\x", false, false},
                                           Rooted{"Share", "\\\\srv\\share\\x", false, true},
                                           Rooted{"DoubleSlash", "//srv/share", true, true}),
                         morvane::test::ByName());

}  // namespace
