// SPDX-License-Identifier: MIT
// Well-formed UTF-8 by one rule: each boundary of each sequence length, and what is no character
// (an overlong form, a surrogate, a code point above U+10FFFF, a cut sequence).
#include "morvane/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "param_name.h"

namespace {

struct Sequence {
    const char* name;
    friend void PrintTo(const Sequence& c, std::ostream* out) { *out << c.name; }
    std::string bytes;
    std::size_t length;  // of the sequence at the start: 0 when none starts there
};

class Utf8Length : public ::testing::TestWithParam<Sequence> {};

TEST_P(Utf8Length, IsTheWellFormedSequenceAtTheStart) {
    const Sequence& c = GetParam();
    EXPECT_EQ(morvane::Utf8SequenceLength(c.bytes, 0), c.length);
    // The same sequence further into a text, with more after it.
    EXPECT_EQ(morvane::Utf8SequenceLength("ab" + c.bytes + "z", 2), c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Utf8Length,
    ::testing::Values(
        Sequence{"Nul", std::string(1, '\0'), 1}, Sequence{"Del", "\x7F", 1},
        Sequence{"LoneContinuation", "\x80", 0}, Sequence{"OverlongTwoC0", "\xC0\x80", 0},
        Sequence{"OverlongTwoC1", "\xC1\xBF", 0}, Sequence{"FirstTwo", "\xC2\x80", 2},
        Sequence{"LastTwo", "\xDF\xBF", 2}, Sequence{"TwoCut", "\xC2", 0},
        Sequence{"TwoWithAscii",
                 "\xC2"
                 "A",
                 0},
        Sequence{"OverlongThree", "\xE0\x9F\xBF", 0}, Sequence{"FirstThree", "\xE0\xA0\x80", 3},
        Sequence{"LastBeforeSurrogates", "\xED\x9F\xBF", 3},
        Sequence{"FirstSurrogate", "\xED\xA0\x80", 0}, Sequence{"LastSurrogate", "\xED\xBF\xBF", 0},
        Sequence{"FirstAfterSurrogates", "\xEE\x80\x80", 3},
        Sequence{"LastThree", "\xEF\xBF\xBF", 3}, Sequence{"ThreeCut", "\xE2\x80", 0},
        Sequence{"OverlongFour", "\xF0\x8F\xBF\xBF", 0},
        Sequence{"FirstFour", "\xF0\x90\x80\x80", 4},
        Sequence{"LastCodePoint", "\xF4\x8F\xBF\xBF", 4},
        Sequence{"AboveTheLast", "\xF4\x90\x80\x80", 0}, Sequence{"LeadF5", "\xF5\x80\x80\x80", 0},
        Sequence{"LeadFF", "\xFF", 0}, Sequence{"FourCut", "\xF0\x90\x80", 0},
        Sequence{"FourBrokenAtTheEnd",
                 "\xF0\x90\x80"
                 "A",
                 0}),
    morvane::test::ByName());

TEST(Utf8Length, IsNothingPastTheEnd) {
    EXPECT_EQ(morvane::Utf8SequenceLength("", 0), 0u);
    EXPECT_EQ(morvane::Utf8SequenceLength("a", 1), 0u);
}

}  // namespace
