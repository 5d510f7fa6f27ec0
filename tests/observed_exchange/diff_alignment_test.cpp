// SPDX-License-Identifier: MIT
// compare pairs the exchanges of two sessions as GNU diff pairs the lines of their command
// texts: the same pairs, whatever the edits and the size (100,000 in `make bench`).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "generated_sessions.h"
#include "param_name.h"
#include "temp_dir.h"

namespace {

using morvane::test::Edit;

struct DiffCase {
    const char* name;
    friend void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }
    std::size_t size;
    std::vector<Edit> kinds;
    std::size_t edits;
};

class AsDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(AsDiff, PairsWhatDiffPairs) {
    const DiffCase& c = GetParam();
    const morvane::test::TempDir dir;
    const auto sessions = morvane::test::Generate(c.size, c.kinds, c.edits, 50);
    const auto diff = morvane::test::DiffPairs(sessions, dir.path());
    ASSERT_FALSE(diff.empty());
    EXPECT_EQ(morvane::test::ComparePairs(sessions), diff);
}

const std::vector<Edit> kEveryEdit = {Edit::Inserted, Edit::Removed, Edit::Moved, Edit::Changed};

INSTANTIATE_TEST_SUITE_P(Sessions, AsDiff,
                         ::testing::Values(DiffCase{"Inserted", 1000, {Edit::Inserted}, 10},
                                           DiffCase{"Removed", 1000, {Edit::Removed}, 10},
                                           DiffCase{"Moved", 1000, {Edit::Moved}, 10},
                                           DiffCase{"Changed", 1000, {Edit::Changed}, 10},
                                           DiffCase{"OnePercentMoved", 10000, {Edit::Moved}, 100},
                                           DiffCase{"EveryEdit", 10000, kEveryEdit, 400},
                                           DiffCase{"EveryTenthEdited", 10000, kEveryEdit, 1000}),
                         morvane::test::ByName());

// Sessions of a few commands over and over, as a test job makes them: as many pairs as diff
// finds at its most careful, with a moved exchange now and then, or nothing alike but chance.
TEST(AsDiff, PairsAsManyInSessionsOfRepeatedCommands) {
    const morvane::test::TempDir dir;
    std::mt19937 random(4100);
    const std::vector<std::string> words = {"Open,001", "GetSWVersion,003",
                                            "FileLoad,004,C:\\a.lst", "Close,002"};
    for (const bool alike : {true, false}) {
        morvane::test::GeneratedSessions s;
        for (int k = 0; k < 3000; ++k) {
            s.a.push_back(words[random() % words.size()]);
            s.b.push_back(words[random() % words.size()]);
        }
        if (alike) {
            s.b = s.a;
            for (int moved = 0; moved < 30; ++moved) {
                const std::string line = s.b[random() % s.b.size()];
                s.b.erase(s.b.begin() + static_cast<long>(random() % s.b.size()));
                s.b.insert(s.b.begin() + static_cast<long>(random() % s.b.size()), line);
            }
        }
        EXPECT_EQ(morvane::test::ComparePairs(s).size(),
                  morvane::test::DiffPairs(s, dir.path(), true).size());
    }
}

// The issue's own: B is A with one exchange added at the front and the last one changed.
TEST(AsDiff, MeetsEveryCounterpartAfterAnAddedFirstExchange) {
    std::vector<std::string> a;
    for (std::size_t k = 0; k < 4100; ++k) {
        a.push_back(k % 4 == 0   ? "Open,001"
                    : k % 4 == 3 ? "Close,002"
                                 : morvane::test::GeneratedCommand(k));
    }
    std::vector<std::string> b = a;
    b.insert(b.begin(), "Open,001");
    b.back() = "FileLoad,004,C:\\x.lst";
    const morvane::Session sa = morvane::test::SessionOf(a), sb = morvane::test::SessionOf(b);
    EXPECT_EQ(morvane::CompareSummary(sa, sb, morvane::Compare(sa, sb, {})),
              "4100 exchanges in A, 4101 in B: 4099 the same, 1 only in A, 2 only in B");
}

}  // namespace
