// SPDX-License-Identifier: MIT
// The timeline's shapes for hand-made exchanges: bars where their times put them on the one
// shared scale, the library's looks as its waits take them, the two ten-look waits.
#include "morvane/timeline_layout.h"
#include "morvane/timeline_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "param_name.h"

namespace {

using morvane::ObservedExchange;
using namespace morvane::timeline;
using Ms = std::optional<long long>;

ObservedExchange Exchange(Ms busy, Ms busyGone, Ms status, Ms statusGone, long long seenUntil) {
    ObservedExchange e;
    e.commandMs = 1000;  // on the watch's clock: the layout counts from the command
    const auto at = [](Ms ms) { return ms ? Ms(*ms + 1000) : Ms(); };
    e.busyMs = at(busy);
    e.busyGoneMs = at(busyGone);
    e.statusMs = at(status);
    e.statusGoneMs = at(statusGone);
    e.commandGoneMs = at(statusGone);
    e.seenUntilMs = seenUntil + 1000;
    morvane::ConcludeMade(e);
    return e;
}

struct LayoutCase {
    const char* name;
    friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
    ObservedExchange exchange;
    std::vector<std::pair<long long, Saw>> looks;        // every look, when and what it saw
    std::vector<std::pair<long long, long long>> waits;  // the status wait, then the busy wait
};

class Looks : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Looks, AreTheLibrarysWaits) {
    std::vector<Window> windows;
    std::vector<std::pair<long long, Saw>> seen;
    for (const Look& look : LibraryLooks(GetParam().exchange, &windows)) {
        seen.emplace_back(look.atMs, look.saw);
    }
    EXPECT_EQ(seen, GetParam().looks);
    std::vector<std::pair<long long, long long>> waits;
    for (const Window& w : windows) {
        waits.emplace_back(w.fromMs, w.toMs);
    }
    EXPECT_EQ(waits, GetParam().waits);
}

std::vector<std::pair<long long, Saw>> Run(long long from, long long to, Saw saw, Saw last) {
    std::vector<std::pair<long long, Saw>> looks;
    for (long long at = from; at <= to; at += 200) {
        looks.emplace_back(at, at == to ? last : saw);
    }
    return looks;
}

std::vector<std::pair<long long, Saw>> Join(std::vector<std::pair<long long, Saw>> a,
                                            const std::vector<std::pair<long long, Saw>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, Looks,
    ::testing::Values(
        // A prompt host: the first look sees the status, the next finds the busy file gone.
        LayoutCase{"Prompt",
                   Exchange(5, 150, 140, 420, 420),
                   {{200, Saw::Status}, {400, Saw::Nothing}},
                   {{0, 2000}, {200, 2200}}},
        // No answer: ten looks that see nothing, the tenth gives up.
        LayoutCase{"NoAnswer",
                   Exchange({}, {}, {}, {}, 2300),
                   Run(200, 2000, Saw::Nothing, Saw::GaveUp),
                   {{0, 2000}}},
        // Each look that sees the busy file begins the wait anew: ten looks from the last one.
        LayoutCase{
            "BusyRestartsTheWait",
            Exchange(100, 900, {}, {}, 3000),
            Join(Run(200, 800, Saw::Busy, Saw::Busy), Run(1000, 2600, Saw::Nothing, Saw::GaveUp)),
            {{600, 2600}}},
        // A busy file that outlives the status by ten looks: -6 at the tenth.
        LayoutCase{"LingeringBusy",
                   Exchange(10, 3000, 20, {}, 3100),
                   Join({{200, Saw::Status}}, Run(400, 2200, Saw::Busy, Saw::GaveUp)),
                   {{0, 2000}, {200, 2200}}}),
    morvane::test::ByName());

const Bar& BarOf(const Row& row, Lane lane) {
    for (const Bar& b : row.bars) {
        if (b.lane == lane) {
            return b;
        }
    }
    ADD_FAILURE() << "no " << LaneName(lane) << " bar";
    static const Bar none;
    return none;
}

// Bars at the place and width their times give, each row on a scale of its own: a slow row
// takes a smaller scale, and leaves every other row's alone.
TEST(Layout, BarsSitWhereTheirTimesPutThemEachRowOnItsOwnScale) {
    const std::vector<ObservedExchange> exchanges = {Exchange(10, 400, 300, 650, 650),
                                                     Exchange({}, {}, 4400, 4600, 4600)};
    Geometry geometry;
    geometry.left = 50;
    geometry.plotWidth = 900;
    const Layout layout = LayOut(exchanges, geometry);
    ASSERT_EQ(layout.rows.size(), 2u);
    // The prompt row at the largest scale; the slow one (a status long after the library gave
    // up, watched until 4600 ms) fitted into the same width.
    const Row& prompt = layout.rows[0];
    const Row& slow = layout.rows[1];
    EXPECT_DOUBLE_EQ(prompt.axis.pxPerMs, 0.3);
    EXPECT_DOUBLE_EQ(slow.axis.pxPerMs, 900.0 / 4600);
    EXPECT_TRUE(slow.axis.cuts.empty());
    const Bar& busy = BarOf(prompt, Lane::Busy);
    EXPECT_DOUBLE_EQ(busy.x, 50 + 10 * 0.3);
    EXPECT_DOUBLE_EQ(busy.width, 390 * 0.3);
    EXPECT_FALSE(busy.open);
    EXPECT_DOUBLE_EQ(BarOf(prompt, Lane::Command).width, 650 * 0.3);
    EXPECT_DOUBLE_EQ(BarOf(slow, Lane::Status).x, 50 + 4400 * slow.axis.pxPerMs);
    // A file still there at the watch's end runs to it, open.
    const Layout open = LayOut({Exchange(10, {}, {}, {}, 1500)}, geometry);
    const Bar& held = BarOf(open.rows[0], Lane::Busy);
    EXPECT_TRUE(held.open);
    EXPECT_EQ(held.toMs, 1500);
}

// An exchange whose host held the busy file for `heldMs` before it answered, with the library's
// run over it as it goes: a look every 200 ms that sees the busy file, one that sees the status,
// one that finds the busy file gone and reads. (Made by hand: the layout is under test, and a
// day of looks is long to run.)
ObservedExchange Held(long long heldMs) {
    ObservedExchange e;
    e.commandMs = 1000;
    e.busyMs = 1001;
    e.statusMs = 1000 + heldMs;
    e.busyGoneMs = 1000 + heldMs + 5;
    e.statusGoneMs = e.commandGoneMs = e.seenUntilMs = 1000 + heldMs + 200;
    e.statusLine = "4";
    morvane::LibraryRun run;
    long long at = 200;
    for (; at < heldMs; at += 200) {
        run.looks.push_back({e.commandMs + at, false, true});
    }
    run.looks.push_back({e.commandMs + at, true, true});
    run.looks.push_back({e.commandMs + at + 200, std::nullopt, false});
    run.ending = morvane::LibraryEnding::Read;
    run.endMs = e.commandMs + at + 200;
    run.result = 4;
    run.possibleResults = {4};
    run.lineRead = "4";
    morvane::ExchangeObserver::Conclude(e, run);
    return e;
}

// A long wait in which nothing changes is cut short: the row fits its width at the scale of a
// short one, what led to the wait and what ended it drawn to that scale, and the looks in the
// cut only counted, so that the row costs the same whether the host held it for a minute or a
// day.
TEST(Layout, ALongWaitIsCutShortAndTheRowCostsTheSameHoweverLong) {
    const Geometry geometry;
    std::optional<double> scale;
    for (const long long heldMs : {60'000LL, 3'600'000LL, 86'400'000LL}) {
        SCOPED_TRACE(heldMs);
        const ObservedExchange e = Held(heldMs);
        const Row row = LayOutRow(e, FitAxis({&e}, geometry));
        ASSERT_EQ(row.axis.cuts.size(), 1u);
        const Cut& cut = row.axis.cuts[0];
        EXPECT_EQ(cut.fromMs, 200 + 1000) << "the first look, which saw the busy file, and a "
                                             "second after it";
        EXPECT_LE(cut.toMs, heldMs - 1000) << "a second before the status wait that ended it";
        EXPECT_GE(cut.toMs, heldMs - 1400);
        // Every look is drawn or counted in the cut, none twice.
        std::size_t inCut = 0, before = 0;
        for (const morvane::LibraryLook& look : e.library.looks) {
            const long long at = look.atMs - e.commandMs;
            inCut += at > cut.fromMs && at < cut.toMs ? 1 : 0;
            before += at <= cut.fromMs ? 1 : 0;
        }
        EXPECT_EQ(cut.looks[static_cast<int>(Saw::Busy)], inCut);
        EXPECT_EQ(row.looks.size(), e.library.looks.size() - inCut);
        EXPECT_LT(row.looks.size(), 40u);
        // The times after the cut where the scale puts them, the whole row within its width.
        const Bar& status = BarOf(row, Lane::Status);
        const Stretch& after = row.axis.stretches.back();
        EXPECT_DOUBLE_EQ(status.x,
                         after.x + static_cast<double>(heldMs - after.fromMs) * row.axis.pxPerMs);
        EXPECT_LE(row.axis.X(row.spanMs), geometry.left + geometry.plotWidth + 1e-9);
        EXPECT_LT(row.axis.GridMs().size(), 12u);
        if (scale) {
            EXPECT_DOUBLE_EQ(row.axis.pxPerMs, *scale) << "the hold's length set the scale";
        }
        scale = row.axis.pxPerMs;
    }
    // The rows as drawn: but for the digits of their times, the same.
    const auto drawn = [](long long heldMs) {
        return DrawPageRow({Held(heldMs), "12:00:00.000", "", std::nullopt, std::nullopt}, 1)
            .html.size();
    };
    EXPECT_LT(drawn(86'400'000), drawn(60'000) * 105 / 100);
}

// A wait in which something changes every look is not cut: the row takes a small scale, and
// still draws a bounded number of looks and grid lines.
TEST(Layout, AWaitThatNeverStillsStaysBounded) {
    ObservedExchange e;
    e.commandMs = 1000;
    e.busyMs = 1001;
    e.seenUntilMs = 1000 + 3'600'000;
    for (long long at = 200; at <= 3'600'000; at += 200) {
        e.library.looks.push_back({e.commandMs + at, false, (at / 200) % 2 == 0});
    }
    const Geometry geometry;
    const Row row = LayOutRow(e, FitAxis({&e}, geometry));
    EXPECT_TRUE(row.axis.cuts.empty());
    EXPECT_LE(row.axis.X(3'600'000), geometry.left + geometry.plotWidth + 1e-9);
    EXPECT_LE(row.looks.size(), 2 * static_cast<std::size_t>(geometry.plotWidth) + 2);
    EXPECT_LE(row.axis.GridMs().size(),
              static_cast<std::size_t>(geometry.plotWidth / geometry.gridSpacing) + 1);
    EXPECT_GE(row.axis.GridMs().size(), 10u) << "a grid coarse enough, but still a grid";
}

// compare's pair: both sides on one axis, which fits the longer.
TEST(Layout, BothSidesOfAPairShareTheAxisThatFitsThePair) {
    const ObservedExchange prompt = Exchange(10, 400, 300, 650, 650);
    const ObservedExchange held = Held(3'600'000);
    const Geometry geometry;
    const Axis axis = FitAxis({&prompt, &held}, geometry);
    const Row a = LayOutRow(prompt, axis), b = LayOutRow(held, axis);
    ASSERT_EQ(a.axis.stretches.size(), 2u);
    EXPECT_EQ(a.axis.cuts.size(), 1u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(a.axis.stretches[k].fromMs, b.axis.stretches[k].fromMs);
        EXPECT_DOUBLE_EQ(a.axis.stretches[k].x, b.axis.stretches[k].x);
    }
    EXPECT_DOUBLE_EQ(BarOf(a, Lane::Command).x, BarOf(b, Lane::Command).x);
    EXPECT_DOUBLE_EQ(BarOf(a, Lane::Busy).x, geometry.left + 10 * axis.pxPerMs);
}

struct DrawnCase {
    const char* name;
    friend void PrintTo(const DrawnCase& c, std::ostream* out) { *out << c.name; }
    std::size_t pairs;
    std::vector<std::size_t> changed;
    std::vector<std::size_t> drawn;
};

class Drawn : public ::testing::TestWithParam<DrawnCase> {};

// As a unified diff's context: three pairs on each side of a change, the rest left out.
TEST_P(Drawn, AreTheChangedPairsWithTheirContext) {
    std::vector<bool> changed(GetParam().pairs, false);
    for (const std::size_t i : GetParam().changed) {
        changed[i] = true;
    }
    EXPECT_EQ(DrawnPairs(changed), GetParam().drawn);
}

std::vector<std::size_t> Span(std::size_t from, std::size_t to) {
    std::vector<std::size_t> all;
    for (std::size_t i = from; i <= to; ++i) {
        all.push_back(i);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Drawn,
    ::testing::Values(DrawnCase{"NoneChanged", 20, {}, {}},
                      DrawnCase{"OneInTheMiddle", 20, {10}, Span(7, 13)},
                      DrawnCase{"AtBothEnds", 20, {0, 19}, {0, 1, 2, 3, 16, 17, 18, 19}},
                      DrawnCase{"ContextsMeet", 20, {5, 9}, Span(2, 12)},
                      DrawnCase{"Neighbours", 20, {5, 6}, Span(2, 9)},
                      DrawnCase{"AllChanged", 4, {0, 1, 2, 3}, Span(0, 3)},
                      // A page draws so many pairs at most.
                      DrawnCase{"Full", kMaxDrawnPairs + 10, Span(0, kMaxDrawnPairs + 9),
                                Span(0, kMaxDrawnPairs - 1)}),
    morvane::test::ByName());

}  // namespace

// The page's slowest exchange is the one that took longest, from its command to the library's
// return, not the one whose drawing (the library's two-second windows included) is widest.
TEST(Page, SlowestIsTheExchangeThatTookLongest) {
    morvane::timeline::Page page;
    page.tool = "watch";
    for (const ObservedExchange& e :
         {Exchange(1, 3, 2, 402, 402), Exchange({}, {}, 1500, 1602, 1602),
          Exchange(1, 3, 2, 402, 402)}) {
        page.exchanges.push_back({e, "12:00:00.000", "", std::nullopt, std::nullopt});
    }
    const std::string html = morvane::timeline::PageHtml(page);
    EXPECT_NE(html.find("Slowest: <a href=\"#x2\">#2</a>, 1600 ms."), std::string::npos) << html;
}

struct ShownCase {
    const char* name;
    friend void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }
    ObservedExchange exchange;
    bool statusWait, busyWait, statusText;  // drawn
};

class RowShows : public ::testing::TestWithParam<ShownCase> {};

// A plain success leaves out what adds nothing there: the waits that ended within half their
// looks, and a status that is just the result's number; any other row draws them.
TEST_P(RowShows, TheWaitsAndTheStatusWhereTheySayMore) {
    const ShownCase& c = GetParam();
    const std::string html =
        DrawPageRow({c.exchange, "12:00:00.000", "", std::nullopt, std::nullopt}, 1).html;
    EXPECT_EQ(html.find("class=\"sw\"") != std::string::npos, c.statusWait) << html;
    EXPECT_EQ(html.find("class=\"bw\"") != std::string::npos, c.busyWait) << html;
    EXPECT_EQ(html.find("class=\"st\"") != std::string::npos, c.statusText) << html;
}

ObservedExchange WithStatus(ObservedExchange e, const std::string& line) {
    e.statusLine = line;
    morvane::ConcludeMade(e);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowShows,
    ::testing::Values(
        ShownCase{"Prompt", WithStatus(Exchange(5, 150, 140, 420, 420), "0"), false, false, false},
        // The status came at the eighth look: the wait for it is drawn.
        ShownCase{"SlowStatus", WithStatus(Exchange({}, {}, 1500, 1820, 1820), "0"), true, false,
                  false},
        // The busy file went six looks after the status.
        ShownCase{"SlowBusy", WithStatus(Exchange(5, 1350, 140, 1620, 1620), "0"), false, true,
                  false},
        ShownCase{"TextAfterTheNumber", WithStatus(Exchange(5, 150, 140, 420, 420), "0 done"),
                  false, false, true},
        ShownCase{"NoAnswer", Exchange({}, {}, {}, {}, 2300), true, false, false},
        ShownCase{"StatusNotANumber", WithStatus(Exchange(5, 150, 140, 420, 420), "done"), true,
                  true, true}),
    morvane::test::ByName());

// compare's page of 100,000 pairs, ten of them changed: the index links each, the runs of the
// same are one line each, and the page is as small as the changes make it.
TEST(Page, ComparesPageCollapsesWhatIsTheSame) {
    const std::size_t pairs = 100'000;
    std::vector<bool> changed(pairs, false);
    for (std::size_t k = 0; k < 10; ++k) {
        changed[k * 10'000 + 5'000] = true;
    }
    ComparePage page;
    page.pairs = pairs;
    page.changed = 10;
    for (const std::size_t i : DrawnPairs(changed)) {
        CompareRow row;
        row.number = i + 1;
        const ObservedExchange e = Exchange(10, 400, 300, 650, 650);
        row.a = PageExchange{e, "line 1", "", 4, std::nullopt};
        row.b = row.a;
        if (changed[i]) {
            row.b->libraryResult = 7;
            row.differences = {"result 4 -> 7"};
        }
        page.rows.push_back(row);
    }
    const std::string html = ComparePageHtml(page);
    EXPECT_LT(html.size(), 200'000u) << "a page the size of its changes, not of its pairs";
    std::size_t shown = 0;
    for (std::size_t at = html.find("data-pairs=\""); at != std::string::npos;
         at = html.find("data-pairs=\"", at + 1)) {
        shown += std::stoul(html.substr(at + 12));
    }
    EXPECT_EQ(shown + page.rows.size(), pairs) << "every pair drawn or counted, once";
    for (std::size_t k = 0; k < 10; ++k) {
        const std::string number = std::to_string(k * 10'000 + 5'001);
        EXPECT_NE(html.find("<li><a href=\"#p" + number + "\">"), std::string::npos) << number;
        EXPECT_NE(html.find("id=\"p" + number + "\""), std::string::npos) << number;
    }
}
