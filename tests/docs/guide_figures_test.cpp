// SPDX-License-Identifier: MIT
// The guides keep a figure where a reader needs one (how long a call without a host takes): each
// such sentence is found in the guide's prose and its figure checked against the constant it
// states, so that a constant changed fails here until the guides say the new figure.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "morvane/constants.h"
#include "morvane/exchange_observer.h"
#include "morvane/library_wait.h"

namespace {

// A figure as the guides write one: "2 s", "2.3 s", "200 ms".
const std::string kFigure = R"(([0-9][0-9.]* m?s))";
// A count of looks and its time: "ten looks (2 s)".
const std::string kLooksAndFigure = R"(([a-z]+ looks \([0-9][0-9.]* m?s\)))";

std::string Seconds(long long ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms) / 1000);
    return text;
}

std::string Milliseconds(long long ms) {
    return std::to_string(ms) + " ms";
}

// The guide's prose: fenced blocks left out (their times are a run's, not the constants'), every
// run of blanks and line ends one blank, so that a sentence is found across its line breaks.
std::string Prose(const std::string& guide) {
    std::ifstream in(std::string(MORVANE_DOCS_DIR) + guide);
    EXPECT_TRUE(in) << guide;
    std::ostringstream prose;
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
        } else if (!fenced) {
            prose << line << ' ';
        }
    }
    return std::regex_replace(prose.str(), std::regex(R"(\s+)"), " ");
}

struct Figure {
    const char* guide;
    std::string sentence;  // a regular expression whose one group is the figure
    std::string stated;    // what the figure must read, made from the constants
};

std::vector<Figure> Figures() {
    const std::string wait = morvane::LibraryWaitText();
    const std::string interval = Milliseconds(morvane::kPollInterval.count());
    // check-host's pause after an unanswered exchange: the library's whole wait and the watch's
    // margin.
    const std::string quiet = Seconds(morvane::kLibraryWaitMs + morvane::kWatchMarginMs);
    // The shortest call: one look finds the status, the next the busy file gone.
    const std::string shortest = Milliseconds(2 * morvane::kPollInterval.count());
    const std::string looks = morvane::LookLimitText();
    return {
        {"using.md", "drops its busy file within " + kFigure, wait},
        {"using.md", "up to " + kFigure + " more, until the busy file goes", wait},
        {"using.md", "keeps its busy file longer than " + kFigure, wait},
        {"using.md", R"(\| about )" + kFigure + R"( \|)", wait},
        {"using.md", "no host answered within about " + kFigure, wait},
        {"using.md", "the next Open first waits up to " + kLooksAndFigure,
         looks + " (" + wait + ")"},
        {"using.md", "A host still at work after those " + kFigure, wait},
        {"using.md", "quiet, with no busy file, for " + kFigure, quiet},
        {"using.md", "more finely than the library's " + kFigure + " looks", interval},
        {"using.md", "the library's looks every " + kFigure, interval},
        {"using.md", R"(differs beyond one look \()" + kFigure + R"(\))", interval},
        {"using.md", "file within " + kLooksAndFigure,
         looks + " (" + Milliseconds(morvane::kLibraryWaitMs) + ")"},
        {"using.md", R"(the library gave up with -4 at \+)" + kFigure,
         Milliseconds(morvane::kLibraryWaitMs)},
        {"dotnet.md", "Every call blocks until the host has answered: at least " + kFigure,
         shortest},
        {"dotnet.md", "about " + kFigure + " before -4 when no host answers", wait},
    };
}

TEST(GuideFigures, EachSaysItsConstant) {
    for (const Figure& f : Figures()) {
        SCOPED_TRACE(std::string(f.guide) + ": " + f.sentence);
        const std::string prose = Prose(f.guide);
        const std::regex sentence(f.sentence);
        int found = 0;
        for (auto it = std::sregex_iterator(prose.begin(), prose.end(), sentence);
             it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[1].str(), f.stated);
            ++found;
        }
        EXPECT_GT(found, 0) << "the sentence is no longer in the guide: say its figure anew here";
    }
}

}  // namespace
