// SPDX-License-Identifier: MIT
#include "morvane/timeline_layout.h"

#include <algorithm>
#include <optional>

#include "morvane/constants.h"

namespace morvane::timeline {

namespace {

constexpr long long kLookMs = kPollInterval.count();
// A busy file held for ever would give looks without end: a row shows at most this many.
constexpr std::size_t kMaxLooks = 600;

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

double Layout::LaneY(Lane lane) const {
    return geometry.laneGap + static_cast<int>(lane) * (geometry.laneHeight + geometry.laneGap);
}

double Layout::LooksY() const {
    return LaneY(Lane::Reply) + geometry.laneHeight + geometry.laneGap;
}

std::vector<Look> LibraryLooks(const ObservedExchange& e, std::vector<Window>* windows) {
    const LibraryRun& run = e.library;
    std::vector<Look> looks;
    std::vector<Window> waits;
    // The wait for the status: ten looks, begun anew by each look that saw the busy file (that
    // look the first of the new count); then the wait for the busy file to go, from the look
    // that saw the status.
    long long statusWaitFrom = 0;
    std::optional<long long> statusSeen;
    const bool gaveUp =
        run.ending == LibraryEnding::NoStatus || run.ending == LibraryEnding::BusyStayed;
    for (std::size_t k = 0; k < run.looks.size() && looks.size() < kMaxLooks; ++k) {
        const LibraryLook& seen = run.looks[k];
        Look look{seen.atMs - e.commandMs, Saw::Nothing, seen.busy.value_or(false), 0};
        if (seen.status.value_or(false)) {
            look.saw = Saw::Status;
            statusSeen = look.atMs;
        } else if (look.busyToo) {
            look.saw = Saw::Busy;
            if (!statusSeen) {
                statusWaitFrom = look.atMs - kLookMs;
            }
        }
        if (gaveUp && k + 1 == run.looks.size()) {
            look.saw = Saw::GaveUp;
        }
        looks.push_back(look);
    }
    waits.push_back(
        {Window::Kind::StatusWait, statusWaitFrom, statusWaitFrom + kLookMs * kLookLimit, 0, 0});
    if (statusSeen) {
        waits.push_back(
            {Window::Kind::BusyWait, *statusSeen, *statusSeen + kLookMs * kLookLimit, 0, 0});
    }
    if (windows != nullptr) {
        *windows = waits;
    }
    return looks;
}

Layout LayOut(const std::vector<ObservedExchange>& exchanges, const Geometry& geometry) {
    Layout layout;
    layout.geometry = geometry;
    long long longest = kLookMs * kLookLimit;
    for (std::size_t index = 0; index < exchanges.size(); ++index) {
        const ObservedExchange& e = exchanges[index];
        Row row;
        row.index = index;
        const long long seenUntil = std::max(0LL, e.seenUntilMs - e.commandMs);
        const struct {
            Lane lane;
            const std::optional<long long>& from;
            const std::optional<long long>& to;
        } files[] = {{Lane::Command, std::optional<long long>(e.commandMs), e.commandGoneMs},
                     {Lane::Busy, e.busyMs, e.busyGoneMs},
                     {Lane::Status, e.statusMs, e.statusGoneMs},
                     {Lane::Reply, e.replyMs, e.replyGoneMs}};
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
            row.bars.push_back(bar);
        }
        row.looks = LibraryLooks(e, &row.windows);
        row.spanMs = seenUntil;
        for (const Bar& bar : row.bars) {
            row.spanMs = std::max(row.spanMs, bar.toMs);
        }
        if (!row.looks.empty()) {
            row.spanMs = std::max(row.spanMs, row.looks.back().atMs);
        }
        for (const Window& window : row.windows) {
            row.spanMs = std::max(row.spanMs, window.toMs);
        }
        longest = std::max(longest, row.spanMs);
        layout.rows.push_back(std::move(row));
    }
    layout.pxPerMs =
        std::min(geometry.maxPxPerMs, geometry.maxPlotWidth / static_cast<double>(longest));
    layout.width = layout.X(longest) + 8;
    layout.height = layout.LooksY() + geometry.lookHeight + geometry.laneGap;
    for (Row& row : layout.rows) {
        for (Bar& bar : row.bars) {
            bar.x = layout.X(bar.fromMs);
            bar.width = static_cast<double>(bar.toMs - bar.fromMs) * layout.pxPerMs;
        }
        for (Look& look : row.looks) {
            look.x = layout.X(look.atMs);
        }
        for (Window& window : row.windows) {
            window.x = layout.X(window.fromMs);
            window.width = static_cast<double>(window.toMs - window.fromMs) * layout.pxPerMs;
        }
    }
    return layout;
}

}  // namespace morvane::timeline
