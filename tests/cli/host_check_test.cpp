// Which watched exchanges check-host sends again: those its watch missed in part, told by the
// library's own result.
#include "host_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "param_name.h"

namespace {

using morvane::ObservedExchange;
using morvane::cli::SentExchange;
using morvane::cli::SentKind;

struct SeenCase {
    const char* name;
    friend void PrintTo(const SeenCase& c, std::ostream* out) { *out << c.name; }
    bool seen;
    bool incomplete;
    bool statusSeen;  // "0" read at 200 ms
    std::optional<int> result;
    bool sendAgain;
};

class SeenOnlyInPart : public ::testing::TestWithParam<SeenCase> {};

TEST_P(SeenOnlyInPart, WhenTheWatchMissedWhatTheLibraryRead) {
    const SeenCase& c = GetParam();
    SentExchange sent{SentKind::Open, "Open", c.result, std::nullopt};
    if (c.seen) {
        ObservedExchange e;
        e.commandMs = 10;
        e.incomplete = c.incomplete;
        if (c.statusSeen) {
            e.statusMs = 200;
            e.statusLine = "0";
        }
        sent.seen = e;
    }
    EXPECT_EQ(morvane::cli::SeenOnlyInPart(sent), c.sendAgain);
}

INSTANTIATE_TEST_SUITE_P(
    CheckHost, SeenOnlyInPart,
    ::testing::Values(SeenCase{"SeenWhole", true, false, true, 0, false},
                      SeenCase{"NotSeenAtAll", false, false, false, 0, true},
                      SeenCase{"StatusMissedWhileTheLibraryReadIt", true, true, false, 0, true},
                      // A host that removed its status at once: the library got no status either.
                      SeenCase{"StatusDroppedAtOnceByTheHost", true, true, false, -4, false},
                      // Only a watch that fell behind is doubted, whatever the host did.
                      SeenCase{"WholeWatchDisagreeing", true, false, false, 0, false},
                      SeenCase{"BlindButAgreeing", true, true, true, 0, false},
                      SeenCase{"CallThatNeverReturned", true, true, false, std::nullopt, false}),
    morvane::test::ByName());

}  // namespace
