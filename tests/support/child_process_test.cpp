// SPDX-License-Identifier: MIT
// The harness itself: what a child is started with.
#include "child_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>

namespace {

// An entry the test gives its child wins over the caller's of the same name (a TMPDIR set by
// the caller, say), and the child has it once.
TEST(Harness, AChildsEnvironmentEntryReplacesTheCallers) {
    ASSERT_EQ(setenv("MORVANE_HARNESS_PROBE", "caller's", 1), 0);
    const morvane::test::CommandResult result =
        morvane::test::RunCommand({"/usr/bin/env"}, {"MORVANE_HARNESS_PROBE=child's"});
    unsetenv("MORVANE_HARNESS_PROBE");
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    int seen = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("MORVANE_HARNESS_PROBE=", 0) == 0) {
            EXPECT_EQ(line, "MORVANE_HARNESS_PROBE=child's");
            ++seen;
        }
    }
    EXPECT_EQ(seen, 1);
}

}  // namespace
