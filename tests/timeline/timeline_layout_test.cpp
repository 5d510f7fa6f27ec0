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

// Bars at the place and width their times give, every row on the scale of the longest.
TEST(Layout, BarsSitWhereTheirTimesPutThemOnOneScale) {
    const std::vector<ObservedExchange> exchanges = {Exchange(10, 400, 300, 650, 650),
                                                     Exchange({}, {}, 4400, 4600, 4600)};
    Geometry geometry;
    geometry.left = 50;
    geometry.maxPlotWidth = 900;
    const Layout layout = LayOut(exchanges, geometry);
    // The longest row: a status that came at 4400 ms, long after the library gave up, watched
    // until 4600 ms.
    EXPECT_DOUBLE_EQ(layout.pxPerMs, 900.0 / 4600);
    ASSERT_EQ(layout.rows.size(), 2u);
    const auto bar = [&](std::size_t row, Lane lane) {
        for (const Bar& b : layout.rows[row].bars) {
            if (b.lane == lane) {
                return b;
            }
        }
        ADD_FAILURE() << "no " << LaneName(lane) << " bar in row " << row;
        return Bar{};
    };
    const Bar busy = bar(0, Lane::Busy);
    EXPECT_DOUBLE_EQ(busy.x, 50 + 10 * layout.pxPerMs);
    EXPECT_DOUBLE_EQ(busy.width, 390 * layout.pxPerMs);
    EXPECT_FALSE(busy.open);
    const Bar status = bar(1, Lane::Status);
    EXPECT_DOUBLE_EQ(status.x, 50 + 4400 * layout.pxPerMs);
    EXPECT_DOUBLE_EQ(bar(0, Lane::Command).width, 650 * layout.pxPerMs);
    // A file still there at the watch's end runs to it, open.
    const Layout open = LayOut({Exchange(10, {}, {}, {}, 1500)}, geometry);
    const Bar held = open.rows[0].bars[1];
    EXPECT_EQ(held.lane, Lane::Busy);
    EXPECT_TRUE(held.open);
    EXPECT_EQ(held.toMs, 1500);
    // A short session is not stretched past the largest scale.
    EXPECT_DOUBLE_EQ(LayOut({}, geometry).pxPerMs, 900.0 / 2000 > 0.3 ? 0.3 : 900.0 / 2000);
}

}  // namespace

// The page's slowest exchange is the one that took longest, from its command to the library's
// return, not the one whose drawing (the library's two-second windows included) is widest.
TEST(Page, SlowestIsTheExchangeThatTookLongest) {
    morvane::timeline::Page page;
    page.tool = "watch";
    for (const ObservedExchange& e :
         {Exchange(1, 3, 2, 402, 402), Exchange({}, {}, 1500, 1602, 1602),
          Exchange(1, 3, 2, 402, 402)}) {
        page.exchanges.push_back({e, "12:00:00.000", "", std::nullopt});
    }
    const std::string html = morvane::timeline::PageHtml(page);
    EXPECT_NE(html.find("Slowest: <a href=\"#x2\">#2</a>, 1600 ms."), std::string::npos) << html;
}
