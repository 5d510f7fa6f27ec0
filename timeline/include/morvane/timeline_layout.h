// SPDX-License-Identifier: MIT
// The timeline of exchanges as positioned shapes: for each exchange a bar per exchange file
// from when it appeared to when it went, the library's 200 ms looks with what each saw, and the
// two ten-look waits. Each row has an axis of its own that fits it (a pair of compare, one
// shared by both sides): a stretch in which nothing changes for long is cut short, so that an
// exchange held for hours costs its row no more than a prompt one, and no row sets the scale of
// another. Pure logic: the page writer draws the shapes, tests check their places.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"

namespace morvane::timeline {

enum class Lane { Command, Busy, Status, Reply };
inline constexpr int kLaneCount = 4;
const char* LaneName(Lane lane);  // "command", "busy", "status", "reply"

// A file's life, its times in ms after the command was written.
struct Bar {
    Lane lane = Lane::Command;
    long long fromMs = 0, toMs = 0;
    bool open = false;  // still there when the watch last looked
    double x = 0, width = 0;
};

// What one of the library's looks saw, as the library's wait would have taken it.
enum class Saw { Nothing, Busy, Status, GaveUp };
inline constexpr int kSawCount = 4;
const char* SawName(Saw saw);  // "nothing", "busy", "status", "gave-up"

struct Look {
    long long atMs = 0;
    Saw saw = Saw::Nothing;
    bool busyToo = false;  // the busy file stood at this look as well
    double x = 0;
};

// A ten-look wait: for the status (begun anew by every look that sees the busy file; the last
// one is shown), then for the busy file to go.
struct Window {
    enum class Kind { StatusWait, BusyWait } kind = Kind::StatusWait;
    long long fromMs = 0, toMs = 0;
    long long lastLookMs = 0;  // the wait's last look: it saw what it waited for, or gave up
    double x = 0, width = 0;

    // The wait ran for more than half its looks.
    bool Long() const;
};

// Where things go, in CSS pixels.
struct Geometry {
    double left = 64;         // the lane names
    double plotWidth = 900;   // every row's time axis, its cuts included
    double maxPxPerMs = 0.3;  // short rows are not stretched beyond this
    double laneHeight = 12, laneGap = 3, lookHeight = 12;
    double cutWidth = 36;     // what a cut stretch takes of the axis
    double gridSpacing = 24;  // grid lines are at least this far apart

    double Width() const { return left + plotWidth + 8; }  // of every drawing
    double Height() const;                                 // of every drawing
    double LaneY(Lane lane) const;
    double LooksY() const;  // the looks' band, below the four lanes
};

// A stretch of an axis drawn to its scale: from `fromMs` to `toMs` at x onwards.
struct Stretch {
    long long fromMs = 0, toMs = 0;
    double x = 0;
};

// A stretch in which nothing changed for long, cut short to `width` pixels: the looks in it
// are not drawn, only counted by what they saw.
struct Cut {
    long long fromMs = 0, toMs = 0;
    double x = 0, width = 0;
    std::array<std::size_t, kSawCount> looks{};
};

// A row's time axis: stretches to one scale, a cut between each two.
struct Axis {
    double pxPerMs = 0;
    long long gridStepMs = 1000;  // a grid line each second, or coarser on a small scale
    std::vector<Stretch> stretches;
    std::vector<Cut> cuts;  // cuts[k] lies between stretches[k] and stretches[k + 1]

    // Where a time goes: to scale in a stretch, in proportion within a cut.
    double X(long long ms) const;
    // The grid lines' times: a multiple of the step, within a stretch.
    std::vector<long long> GridMs() const;
};

struct Row {
    std::size_t index = 0;  // of the exchange laid out
    long long spanMs = 0;   // from the command to the row's last shape
    Axis axis;
    std::vector<Bar> bars;
    // The looks drawn: those in a cut are counted there instead, and of the looks of one kind
    // less than a pixel apart only the first is kept, so that a row's cost is bounded.
    std::vector<Look> looks;
    std::vector<Window> windows;
};

struct Layout {
    Geometry geometry;
    std::vector<Row> rows;
};

// The library's looks at an exchange, as its run over what was seen made them: from the
// command's write, one each 200 ms, until it read the status or gave up, or the watch ended.
std::vector<Look> LibraryLooks(const ObservedExchange& exchange, std::vector<Window>* windows);

// An axis that fits each of `exchanges`: one for a row, the two sides of a pair for compare.
Axis FitAxis(const std::vector<const ObservedExchange*>& exchanges, const Geometry& geometry);

// The shapes of `exchange`, placed on `axis`.
Row LayOutRow(const ObservedExchange& exchange, const Axis& axis);

// Each exchange a row on an axis of its own.
Layout LayOut(const std::vector<ObservedExchange>& exchanges, const Geometry& geometry = {});

}  // namespace morvane::timeline
