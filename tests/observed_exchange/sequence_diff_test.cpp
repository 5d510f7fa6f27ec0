// SPDX-License-Identifier: MIT
// The alignment's core: a longest common subsequence on every pair of short sequences over a
// few symbols, checked against the plain quadratic table.
#include "morvane/sequence_diff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Symbols = std::vector<std::uint32_t>;

std::size_t TableLength(const Symbols& a, const Symbols& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        }
        std::swap(row, next);
    }
    return row[0];
}

void ExpectLongest(const Symbols& a, const Symbols& b) {
    const auto pairs = morvane::LongestCommonSubsequence(a, b);
    ASSERT_EQ(pairs.size(), TableLength(a, b));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        ASSERT_LT(pairs[k].a, a.size());
        ASSERT_LT(pairs[k].b, b.size());
        EXPECT_EQ(a[pairs[k].a], b[pairs[k].b]);
        if (k > 0) {
            EXPECT_GT(pairs[k].a, pairs[k - 1].a);
            EXPECT_GT(pairs[k].b, pairs[k - 1].b);
        }
    }
}

// Every pair of sequences up to five long over two symbols, then random ones of every shape.
TEST(LongestCommonSubsequence, IsAsLongAsTheTableFinds) {
    for (std::uint32_t n = 0; n <= 5; ++n) {
        for (std::uint32_t m = 0; m <= 5; ++m) {
            for (std::uint32_t x = 0; x < (1u << n); ++x) {
                for (std::uint32_t y = 0; y < (1u << m); ++y) {
                    Symbols a, b;
                    for (std::uint32_t i = 0; i < n; ++i) {
                        a.push_back((x >> i) & 1);
                    }
                    for (std::uint32_t j = 0; j < m; ++j) {
                        b.push_back((y >> j) & 1);
                    }
                    ExpectLongest(a, b);
                }
            }
        }
    }
    std::mt19937 random(50);
    for (int round = 0; round < 2000; ++round) {
        const std::uint32_t symbols = 1 + random() % 6;
        Symbols a(random() % 60), b(random() % 60);
        for (auto& s : a) {
            s = random() % symbols;
        }
        for (auto& s : b) {
            s = random() % symbols;
        }
        if (round % 3 == 0) {  // mostly alike: a few edits of one into the other
            b = a;
            for (int edit = random() % 5; edit > 0 && !b.empty(); --edit) {
                b.erase(b.begin() + static_cast<long>(random() % b.size()));
                b.insert(b.begin() + static_cast<long>(random() % (b.size() + 1)), symbols);
            }
        }
        ExpectLongest(a, b);
    }
}

// Sessions that share little, long enough that the search gives way to the bit-parallel table:
// the same length all the same, at sizes around and between the row's words.
TEST(LongestCommonSubsequence, IsAsLongWhereTheSessionsShareLittle) {
    std::mt19937 random(7);
    for (const std::size_t size : {63, 64, 65, 200, 1000, 2500}) {
        for (const std::uint32_t symbols : {2u, 4u, 40u}) {
            Symbols a(size), b(size + size / 3);
            for (auto& s : a) {
                s = random() % symbols;
            }
            for (auto& s : b) {
                s = random() % symbols;
            }
            ExpectLongest(a, b);
            ExpectLongest(b, a);
        }
    }
}

}  // namespace
