// SPDX-License-Identifier: MIT
// The longest common subsequence of two sequences of symbols, as diff finds the lines two files
// share: Myers' O(ND) difference in linear space (the middle snake, divide and conquer), so that
// its time grows with the size and the number of differences, its memory with the size alone.
// Pure logic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

// One element of the common subsequence: a[a] == b[b].
struct CommonPair {
    std::size_t a = 0, b = 0;
    friend bool operator==(const CommonPair& x, const CommonPair& y) {
        return x.a == y.a && x.b == y.b;
    }
};

// The pairs of a longest common subsequence, in order (both indices rising).
std::vector<CommonPair> LongestCommonSubsequence(const std::vector<std::uint32_t>& a,
                                                 const std::vector<std::uint32_t>& b);

}  // namespace morvane
