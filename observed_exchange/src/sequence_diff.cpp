// SPDX-License-Identifier: MIT
#include "morvane/sequence_diff.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace morvane {

namespace {

using Index = std::ptrdiff_t;
using Symbols = std::vector<std::uint32_t>;
using Word = std::uint64_t;
constexpr Index kWordBits = 64;

enum class Found { Split, NothingInCommon, TooCostly };

// The two furthest-reaching frontiers of the search, one from each end, shared by every part
// of the divide and conquer (each part searches only diagonals within its own size, and leaves
// them unreached, -1, as it found them).
class Differ {
public:
    Differ(const Symbols& a, const Symbols& b, std::vector<CommonPair>& out)
        : a_(a), b_(b), out_(out), offset_(static_cast<Index>((a.size() + b.size()) / 2 + 2)) {
        forward_.assign(static_cast<std::size_t>(2 * offset_ + 2), -1);
        backward_ = forward_;
    }

    // Pairs a[a0, a1) with b[b0, b1).
    void Run(Index a0, Index a1, Index b0, Index b1) {
        Index head = 0;
        while (a0 + head < a1 && b0 + head < b1 && Same(a0 + head, b0 + head)) {
            ++head;
        }
        Emit(a0, b0, head);
        a0 += head;
        b0 += head;
        Index tail = 0;
        while (a0 < a1 - tail && b0 < b1 - tail && Same(a1 - 1 - tail, b1 - 1 - tail)) {
            ++tail;
        }
        a1 -= tail;
        b1 -= tail;
        if (a0 < a1 && b0 < b1) {
            Index x = 0, y = 0;
            const Found found = Split(a0, a1, b0, b1, x, y);
            if (found == Found::TooCostly) {
                x = (a1 - a0) / 2;
                y = SplitOfB(a0, a0 + x, a1, b0, b1);
            }
            if (found != Found::NothingInCommon) {
                Run(a0, a0 + x, b0, b0 + y);
                Run(a0 + x, a1, b0 + y, b1);
            }
        }
        Emit(a1, b1, tail);
    }

private:
    bool Same(Index i, Index j) const {
        return a_[static_cast<std::size_t>(i)] == b_[static_cast<std::size_t>(j)];
    }

    void Emit(Index i, Index j, Index count) {
        for (Index k = 0; k < count; ++k) {
            out_.push_back({static_cast<std::size_t>(i + k), static_cast<std::size_t>(j + k)});
        }
    }

    Index& V(std::vector<Index>& v, Index k) { return v[static_cast<std::size_t>(offset_ + k)]; }

    // A point (x, y) of a shortest edit script of a[a0, a1) into b[b0, b1) where it crosses its
    // middle, found by searching from both ends at once until the two frontiers overlap. The
    // diagonal k holds the points with x - y = k. The search's cost grows with the square of
    // the differences: where they are so many that it would cost more than a sixteenth of the
    // whole table taken 64 cells at a time (two sessions that share little; each cell of that
    // costs less than a step of the search), it gives way to that.
    Found Split(Index a0, Index a1, Index b0, Index b1, Index& splitX, Index& splitY) {
        const Index n = a1 - a0, m = b1 - b0;
        const Index most = (n + m + 1) / 2;
        const Index costly = n >= 2 ? n * ((m + kWordBits - 1) / kWordBits) / 16 + 1024 : -1;
        const Index delta = n - m;
        const bool odd = (delta & 1) != 0;
        // Diagonals that ran off the grid's right or bottom edge are searched no further.
        Index fStart = 0, fEnd = 0, bStart = 0, bEnd = 0;
        V(forward_, 1) = 0;
        V(backward_, 1) = 0;
        Index reached = 1;
        Found found = Found::NothingInCommon;
        for (Index d = 0; d < most && found == Found::NothingInCommon; ++d) {
            reached = d + 1;
            if (costly >= 0 && d * d > costly) {
                found = Found::TooCostly;
                break;
            }
            for (Index k = -d + fStart; k <= d - fEnd && found == Found::NothingInCommon; k += 2) {
                Index x = (k == -d || (k != d && V(forward_, k - 1) < V(forward_, k + 1)))
                              ? V(forward_, k + 1)
                              : V(forward_, k - 1) + 1;
                Index y = x - k;
                while (x < n && y < m && Same(a0 + x, b0 + y)) {
                    ++x;
                    ++y;
                }
                V(forward_, k) = x;
                if (x > n) {
                    fEnd += 2;
                } else if (y > m) {
                    fStart += 2;
                } else if (odd) {
                    const Index kb = delta - k;
                    if (kb >= -offset_ && kb < offset_ && V(backward_, kb) != -1 &&
                        x >= n - V(backward_, kb)) {
                        splitX = x;
                        splitY = y;
                        found = Found::Split;
                    }
                }
            }
            for (Index k = -d + bStart; k <= d - bEnd && found == Found::NothingInCommon; k += 2) {
                Index x = (k == -d || (k != d && V(backward_, k - 1) < V(backward_, k + 1)))
                              ? V(backward_, k + 1)
                              : V(backward_, k - 1) + 1;
                Index y = x - k;
                while (x < n && y < m && Same(a1 - 1 - x, b1 - 1 - y)) {
                    ++x;
                    ++y;
                }
                V(backward_, k) = x;
                if (x > n) {
                    bEnd += 2;
                } else if (y > m) {
                    bStart += 2;
                } else if (!odd) {
                    const Index kf = delta - k;
                    if (kf >= -offset_ && kf < offset_ && V(forward_, kf) != -1 &&
                        V(forward_, kf) >= n - x) {
                        splitX = V(forward_, kf);
                        splitY = splitX - kf;
                        found = Found::Split;
                    }
                }
            }
        }
        // Left unreached for the next part.
        const Index low = std::max(-offset_, -reached - 1);
        const Index high = std::min(offset_ + 1, reached + 1);
        for (Index k = low; k <= high; ++k) {
            V(forward_, k) = -1;
            V(backward_, k) = -1;
        }
        return found;
    }

    // Where b[b0, b1) is best split against a[a0, mid) and a[mid, a1): the y at which the
    // longest common subsequences of the two halves add up to the most (Hirschberg's split).
    Index SplitOfB(Index a0, Index mid, Index a1, Index b0, Index b1) {
        const std::vector<Index> ahead = Lengths(a0, mid, b0, b1, false);
        const std::vector<Index> behind = Lengths(mid, a1, b0, b1, true);
        const Index m = b1 - b0;
        Index best = 0;
        for (Index y = 0; y <= m; ++y) {
            if (ahead[static_cast<std::size_t>(y)] + behind[static_cast<std::size_t>(m - y)] >
                ahead[static_cast<std::size_t>(best)] +
                    behind[static_cast<std::size_t>(m - best)]) {
                best = y;
            }
        }
        return best;
    }

    // For each j from 0 to b1 - b0, the length of the longest common subsequence of a[a0, a1)
    // and the first j symbols of b[b0, b1) (`backward`: of the two read from their ends, so the
    // last j), by the bit-parallel row of Allison and Dix: bit j of the row is clear where the
    // length grows at j, and each symbol of a moves the whole row on in a few word operations.
    std::vector<Index> Lengths(Index a0, Index a1, Index b0, Index b1, bool backward) const {
        const Index m = b1 - b0;
        const std::size_t words = static_cast<std::size_t>((m + kWordBits - 1) / kWordBits);
        // Where each symbol stands in b, as bits of the row; a full mask for a frequent one.
        std::unordered_map<std::uint32_t, std::vector<Index>> where;
        for (Index j = 0; j < m; ++j) {
            const Index at = backward ? b1 - 1 - j : b0 + j;
            where[b_[static_cast<std::size_t>(at)]].push_back(j);
        }
        std::unordered_map<std::uint32_t, std::vector<Word>> masks;
        for (const auto& [symbol, bits] : where) {
            if (bits.size() >= words) {
                std::vector<Word>& mask = masks[symbol];
                mask.assign(words, 0);
                for (const Index bit : bits) {
                    mask[static_cast<std::size_t>(bit / kWordBits)] |= Word{1} << (bit % kWordBits);
                }
            }
        }
        std::vector<Word> row(words, ~Word{0}), scratch(words, 0);
        for (Index k = 0; k < a1 - a0; ++k) {
            const std::uint32_t symbol =
                a_[static_cast<std::size_t>(backward ? a1 - 1 - k : a0 + k)];
            const auto bits = where.find(symbol);
            if (bits == where.end()) {
                continue;  // nothing in b to match: the row stays
            }
            const auto full = masks.find(symbol);
            const bool sparse = full == masks.end();
            if (sparse) {
                for (const Index bit : bits->second) {
                    scratch[static_cast<std::size_t>(bit / kWordBits)] |= Word{1}
                                                                          << (bit % kWordBits);
                }
            }
            const std::vector<Word>& mask = sparse ? scratch : full->second;
            // row = (row + (row & mask)) | (row & ~mask), the sum carried from word to word.
            Word carry = 0;
            for (std::size_t w = 0; w < words; ++w) {
                const Word v = row[w], u = v & mask[w];
                const Word sum = v + u, total = sum + carry;
                carry = (sum < v || total < sum) ? 1 : 0;
                row[w] = total | (v & ~mask[w]);
            }
            if (sparse) {
                for (const Index bit : bits->second) {
                    scratch[static_cast<std::size_t>(bit / kWordBits)] = 0;
                }
            }
        }
        std::vector<Index> lengths(static_cast<std::size_t>(m) + 1, 0);
        for (Index j = 0; j < m; ++j) {
            const bool grows =
                ((row[static_cast<std::size_t>(j / kWordBits)] >> (j % kWordBits)) & 1) == 0;
            lengths[static_cast<std::size_t>(j) + 1] =
                lengths[static_cast<std::size_t>(j)] + (grows ? 1 : 0);
        }
        return lengths;
    }

    const Symbols& a_;
    const Symbols& b_;
    std::vector<CommonPair>& out_;
    Index offset_;
    std::vector<Index> forward_, backward_;
};

}  // namespace

std::vector<CommonPair> LongestCommonSubsequence(const Symbols& a, const Symbols& b) {
    std::vector<CommonPair> pairs;
    Differ(a, b, pairs).Run(0, static_cast<Index>(a.size()), 0, static_cast<Index>(b.size()));
    return pairs;
}

}  // namespace morvane
