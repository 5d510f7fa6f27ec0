// SPDX-License-Identifier: MIT
#include "morvane/timeline_layout.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "morvane/constants.h"

namespace morvane::timeline {

namespace {

constexpr long long kLookMs = kPollInterval.count();
// A stretch longer than this in which nothing changes is cut, keeping this much to scale on
// each side of the cut, so that what led to the wait and what ended it stay readable.
constexpr long long kCutAfterMs = 4000;
constexpr long long kCutMarginMs = 1000;
// The most cuts of a row: past them, the longest are cut and the rest drawn to scale.
constexpr std::size_t kMaxCuts = 6;
// The grid's steps, in seconds: the finest whose lines stand far enough apart.
constexpr long long kGridSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                    600, 900, 1800, 3600, 7200, 21600, 43200, 86400};

struct Life {
    std::optional<long long> from, to;  // ms after the command
};

Life LifeOf(const ObservedExchange& e, const std::optional<long long>& from,
            const std::optional<long long>& to) {
    Life life;
    if (from) {
        life.from = *from - e.commandMs;
    }
    if (to) {
        life.to = *to - e.commandMs;
    }
    return life;
}

// Each of the library's looks at `e` in turn, given to `look`; returns the two waits.
template <typename Each>
std::vector<Window> EachLook(const ObservedExchange& e, Each&& look) {
    const LibraryRun& run = e.library;
    // The wait for the status: ten looks, begun anew by each look that saw the busy file (that
    // look the first of the new count); then the wait for the busy file to go, from the look
    // that saw the status.
    long long statusWaitFrom = 0;
    std::optional<long long> statusSeen;
    const bool gaveUp =
        run.ending == LibraryEnding::NoStatus || run.ending == LibraryEnding::BusyStayed;
    for (std::size_t k = 0; k < run.looks.size(); ++k) {
        const LibraryLook& seen = run.looks[k];
        Look one{seen.atMs - e.commandMs, Saw::Nothing, seen.busy.value_or(false), 0};
        if (seen.status.value_or(false)) {
            one.saw = Saw::Status;
            statusSeen = one.atMs;
        } else if (one.busyToo) {
            one.saw = Saw::Busy;
            if (!statusSeen) {
                statusWaitFrom = one.atMs - kLookMs;
            }
        }
        if (gaveUp && k + 1 == run.looks.size()) {
            one.saw = Saw::GaveUp;
        }
        look(one);
    }
    const long long lastLook = run.looks.empty() ? 0 : run.looks.back().atMs - e.commandMs;
    std::vector<Window> waits = {{Window::Kind::StatusWait, statusWaitFrom,
                                  statusWaitFrom + kLookMs * kLookLimit,
                                  statusSeen.value_or(lastLook), 0, 0}};
    if (statusSeen) {
        waits.push_back({Window::Kind::BusyWait, *statusSeen, *statusSeen + kLookMs * kLookLimit,
                         lastLook, 0, 0});
    }
    return waits;
}

// The files' bars, in times only.
std::vector<Bar> BarsOf(const ObservedExchange& e) {
    const long long seenUntil = std::max(0LL, e.seenUntilMs - e.commandMs);
    const struct {
        Lane lane;
        const std::optional<long long>& from;
        const std::optional<long long>& to;
    } files[] = {{Lane::Command, std::optional<long long>(e.commandMs), e.commandGoneMs},
                 {Lane::Busy, e.busyMs, e.busyGoneMs},
                 {Lane::Status, e.statusMs, e.statusGoneMs},
                 {Lane::Reply, e.replyMs, e.replyGoneMs}};
    std::vector<Bar> bars;
    for (const auto& file : files) {
        const Life life = LifeOf(e, file.from, file.to);
        if (!life.from) {
            continue;
        }
        Bar bar;
        bar.lane = file.lane;
        bar.fromMs = *life.from;
        bar.open = !life.to;
        bar.toMs = std::max(bar.fromMs, life.to ? *life.to : seenUntil);
        bars.push_back(bar);
    }
    return bars;
}

// The moments at which something of `e` changes: its bars' ends (an open one's at the watch's
// end), its waits' ends, the looks whose sight differs from the one before, the first and the
// last look.
void AddMoments(const ObservedExchange& e, std::vector<long long>& moments) {
    moments.push_back(0);
    for (const Bar& bar : BarsOf(e)) {
        moments.push_back(bar.fromMs);
        moments.push_back(bar.toMs);
    }
    std::optional<Look> last;
    const std::vector<Window> waits = EachLook(e, [&](const Look& look) {
        if (!last || last->saw != look.saw) {
            moments.push_back(look.atMs);
        }
        last = look;
    });
    if (last) {
        moments.push_back(last->atMs);
    }
    for (const Window& w : waits) {
        moments.push_back(w.fromMs);
        moments.push_back(w.toMs);
    }
}

}  // namespace

const char* LaneName(Lane lane) {
    switch (lane) {
        case Lane::Command: return "command";
        case Lane::Busy: return "busy";
        case Lane::Status: return "status";
        case Lane::Reply: return "reply";
    }
    return "";
}

const char* SawName(Saw saw) {
    switch (saw) {
        case Saw::Nothing: return "nothing";
        case Saw::Busy: return "busy";
        case Saw::Status: return "status";
        case Saw::GaveUp: return "gave-up";
    }
    return "";
}

bool Window::Long() const {
    return 2 * (lastLookMs - fromMs) > toMs - fromMs;
}

double Geometry::LaneY(Lane lane) const {
    return laneGap + static_cast<int>(lane) * (laneHeight + laneGap);
}

double Geometry::LooksY() const {
    return LaneY(Lane::Reply) + laneHeight + laneGap;
}

double Geometry::Height() const {
    return LooksY() + lookHeight + laneGap;
}

double Axis::X(long long ms) const {
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        const Stretch& s = stretches[k];
        if (ms < s.fromMs) {
            if (k == 0) {
                return s.x;  // before the axis begins
            }
            const Cut& cut = cuts[k - 1];  // which ends where this stretch begins
            return cut.x + cut.width * static_cast<double>(ms - cut.fromMs) /
                               static_cast<double>(cut.toMs - cut.fromMs);
        }
        if (ms <= s.toMs) {
            return s.x + static_cast<double>(ms - s.fromMs) * pxPerMs;
        }
    }
    return stretches.empty()
               ? 0
               : stretches.back().x +
                     static_cast<double>(stretches.back().toMs - stretches.back().fromMs) * pxPerMs;
}

std::vector<long long> Axis::GridMs() const {
    std::vector<long long> lines;
    for (const Stretch& s : stretches) {
        const long long first =
            s.fromMs <= 0 ? gridStepMs : (s.fromMs / gridStepMs + 1) * gridStepMs;
        for (long long ms = first; ms <= s.toMs; ms += gridStepMs) {
            lines.push_back(ms);
        }
    }
    return lines;
}

std::vector<Look> LibraryLooks(const ObservedExchange& e, std::vector<Window>* windows) {
    std::vector<Look> looks;
    std::vector<Window> waits = EachLook(e, [&](const Look& look) { looks.push_back(look); });
    if (windows != nullptr) {
        *windows = std::move(waits);
    }
    return looks;
}

Axis FitAxis(const std::vector<const ObservedExchange*>& exchanges, const Geometry& g) {
    std::vector<long long> moments;
    for (const ObservedExchange* e : exchanges) {
        AddMoments(*e, moments);
    }
    if (moments.empty()) {
        moments.push_back(0);
    }
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    // The longest stretches without a moment are cut, in time order.
    std::vector<std::pair<long long, long long>> quiet;
    for (std::size_t k = 0; k + 1 < moments.size(); ++k) {
        if (moments[k + 1] - moments[k] > kCutAfterMs) {
            quiet.emplace_back(moments[k] + kCutMarginMs, moments[k + 1] - kCutMarginMs);
        }
    }
    if (quiet.size() > kMaxCuts) {
        std::nth_element(
            quiet.begin(), quiet.begin() + kMaxCuts, quiet.end(),
            [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
        quiet.resize(kMaxCuts);
        std::sort(quiet.begin(), quiet.end());
    }
    Axis axis;
    long long shownMs = moments.back() - moments.front();
    for (const auto& [from, to] : quiet) {
        shownMs -= to - from;
    }
    const double room = g.plotWidth - static_cast<double>(quiet.size()) * g.cutWidth;
    axis.pxPerMs = std::min(g.maxPxPerMs, room / static_cast<double>(std::max(1LL, shownMs)));
    double x = g.left;
    long long from = moments.front();
    for (const auto& [cutFrom, cutTo] : quiet) {
        axis.stretches.push_back({from, cutFrom, x});
        x += static_cast<double>(cutFrom - from) * axis.pxPerMs;
        Cut cut;
        cut.fromMs = cutFrom;
        cut.toMs = cutTo;
        cut.x = x;
        cut.width = g.cutWidth;
        axis.cuts.push_back(cut);
        x += g.cutWidth;
        from = cutTo;
    }
    axis.stretches.push_back({from, moments.back(), x});
    axis.gridStepMs = std::end(kGridSteps)[-1] * 1000;
    for (const long long seconds : kGridSteps) {
        if (static_cast<double>(seconds * 1000) * axis.pxPerMs >= g.gridSpacing) {
            axis.gridStepMs = seconds * 1000;
            break;
        }
    }
    return axis;
}

Row LayOutRow(const ObservedExchange& e, const Axis& axis) {
    Row row;
    row.axis = axis;
    row.bars = BarsOf(e);
    for (Bar& bar : row.bars) {
        bar.x = axis.X(bar.fromMs);
        bar.width = axis.X(bar.toMs) - bar.x;
        row.spanMs = std::max(row.spanMs, bar.toMs);
    }
    // Of the looks of one kind, those less than a pixel after the last one drawn add nothing.
    std::array<std::optional<double>, kSawCount> lastX;
    row.windows = EachLook(e, [&](const Look& look) {
        row.spanMs = std::max(row.spanMs, look.atMs);
        for (Cut& cut : row.axis.cuts) {
            if (look.atMs > cut.fromMs && look.atMs < cut.toMs) {
                ++cut.looks[static_cast<int>(look.saw)];
                return;
            }
        }
        Look placed = look;
        placed.x = axis.X(look.atMs);
        std::optional<double>& last = lastX[static_cast<int>(look.saw)];
        if (last && placed.x - *last < 1.0) {
            return;
        }
        last = placed.x;
        row.looks.push_back(placed);
    });
    for (Window& window : row.windows) {
        window.x = axis.X(window.fromMs);
        window.width = axis.X(window.toMs) - window.x;
        row.spanMs = std::max(row.spanMs, window.toMs);
    }
    return row;
}

Layout LayOut(const std::vector<ObservedExchange>& exchanges, const Geometry& geometry) {
    Layout layout;
    layout.geometry = geometry;
    for (std::size_t index = 0; index < exchanges.size(); ++index) {
        Row row = LayOutRow(exchanges[index], FitAxis({&exchanges[index]}, geometry));
        row.index = index;
        layout.rows.push_back(std::move(row));
    }
    return layout;
}

}  // namespace morvane::timeline
