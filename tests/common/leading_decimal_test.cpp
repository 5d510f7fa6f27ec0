// SPDX-License-Identifier: MIT
#include "morvane/leading_decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Checks two readings of decimal text as a 32-bit integer. The table feeds LeadingDecimal, which
// takes the number a text starts with and has a result for every text listed, while the plain test
// below holds StrictDecimal to whole numbers and expects no value otherwise.
struct Case {
    std::string text;
    std::int32_t expected;
    // GoogleTest finds this friend by argument-dependent lookup; the quotes keep empty text and
    // outer blanks visible in a failure.
    friend void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class LeadingDecimalTest : public ::testing::TestWithParam<Case> {};

TEST_P(LeadingDecimalTest, ConvertsLikeTheHostWroteIt) {
    EXPECT_EQ(morvane::LeadingDecimal(GetParam().text), GetParam().expected)
        << "text: \"" << GetParam().text << "\"";
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Blanks may precede the sign but not follow it: "  -7" gives -7, "- 5" gives 0. Out-of-range
// values clamp, so 2147483648 gives kMax.
INSTANTIATE_TEST_SUITE_P(Texts, LeadingDecimalTest,
                         ::testing::Values(Case{"0", 0}, Case{"  -7", -7}, Case{"12abc", 12},
                                           Case{"abc", 0}, Case{"+3", 3}, Case{"", 0}, Case{"-", 0},
                                           Case{"+-3", 0}, Case{"\t\r\n 42\n", 42}, Case{"- 5", 0},
                                           Case{"007", 7}, Case{"2147483647", kMax},
                                           Case{"-2147483648", kMin}, Case{"2147483648", kMax},
                                           Case{"-2147483649", kMin},
                                           Case{"99999999999999999999999", kMax},
                                           Case{"-99999999999999999999999", kMin}));

TEST(StrictDecimal, TakesOnlyAWholeDecimalNumber) {
    EXPECT_EQ(morvane::StrictDecimal("12"), 12);
    EXPECT_EQ(morvane::StrictDecimal("-5"), -5);
    EXPECT_EQ(morvane::StrictDecimal("+0"), 0);
    EXPECT_EQ(morvane::StrictDecimal("2147483647"), kMax);
    EXPECT_EQ(morvane::StrictDecimal("-2147483648"), kMin);
    // Leading zeros don't count towards overflow, however long the text.
    EXPECT_EQ(morvane::StrictDecimal("00000000000000012"), 12);
    // 2147483648, one above kMax, is refused here, not clamped.
    for (const char* bad : {"", "-", "12abc", " 12", "12 ", "0x10", "2147483648", "-2147483649",
                            "1e3", "99999999999999999999"}) {
        EXPECT_EQ(morvane::StrictDecimal(bad), std::nullopt) << bad;
    }
}

}  // namespace
