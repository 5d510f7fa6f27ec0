// SPDX-License-Identifier: MIT
// Every page shows a path as its bytes say: a command, a status, a rule's evidence or a file's
// name holding a direction mark, a control or a stray byte draws it as an escape, and nothing
// on the page acts on the text after it.
#include <gtest/gtest.h>

#include <string>

#include "morvane/timeline_page.h"
#include "morvane/visible_text.h"

namespace {

// A backwards path, a mark that isolates what follows, an escape sequence and a stray byte.
const std::string kHostile = "C:\\\xE2\x80\xAEtsl.daol\xE2\x81\xA6\x1B[2J\xE9";
const std::string kShown = "C:\\&lt;U+202E&gt;tsl.daol&lt;U+2066&gt;&lt;U+001B&gt;[2J&lt;0xE9&gt;";

morvane::ObservedExchange Hostile() {
    morvane::ObservedExchange e;
    e.command = "FileLoad,004," + kHostile;
    e.busyMs = 1;
    e.statusMs = 2;
    e.busyGoneMs = 3;
    e.statusLine = "4" + kHostile;
    e.seenUntilMs = 600;
    morvane::ConcludeMade(e);
    return e;
}

// Nothing that acts on the text around it is left, but the page's own line ends.
void ExpectInert(const std::string& html) {
    EXPECT_EQ(morvane::VisibleText(html, morvane::LineEnds::Kept), html);
    EXPECT_NE(html.find(kShown), std::string::npos);
}

TEST(Pages, ShowWhatActsOnTextAsEscapes) {
    for (const char* tool : {"watch", "record", "check-host"}) {
        morvane::timeline::Page page;
        page.tool = tool;
        page.directory = kHostile;
        page.exchanges.push_back({Hostile(), "12:00:00.000", kHostile, std::nullopt, kHostile});
        page.rules.push_back({"status-format", "FAIL", "the status was \"" + kHostile + "\"", {0}});
        page.notes.push_back(kHostile);
        SCOPED_TRACE(tool);
        ExpectInert(morvane::timeline::PageHtml(page));
    }
    morvane::timeline::ComparePage compare;
    compare.nameA = kHostile;
    compare.nameB = kHostile;
    compare.summary = kHostile;
    const morvane::timeline::PageExchange side{Hostile(), kHostile, "", 4, kHostile};
    compare.rows.push_back({1, side, side, {kHostile}});
    compare.rows.push_back({2, side, std::nullopt, {}});
    compare.pairs = compare.changed = 2;
    SCOPED_TRACE("compare");
    ExpectInert(morvane::timeline::ComparePageHtml(compare));
}

}  // namespace
