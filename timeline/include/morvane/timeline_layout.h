// SPDX-License-Identifier: MIT
// The timeline of exchanges as positioned shapes: for each exchange a bar per exchange file
// from when it appeared to when it went, the library's 200 ms looks with what each saw, and the
// two ten-look waits. All rows share one time scale, so that slow exchanges look slow. Pure
// logic: the page writer draws the shapes, tests check their places.
#pragma once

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
    double x = 0, width = 0;
};

struct Row {
    std::size_t index = 0;  // of the exchange laid out
    long long spanMs = 0;   // how much of the shared scale this row uses
    std::vector<Bar> bars;
    std::vector<Look> looks;
    std::vector<Window> windows;
};

// Where things go, in CSS pixels.
struct Geometry {
    double left = 64;           // the lane names
    double maxPlotWidth = 900;  // the longest row's time axis
    double maxPxPerMs = 0.3;    // short sessions are not stretched beyond this
    double laneHeight = 12, laneGap = 3, lookHeight = 12;
};

struct Layout {
    Geometry geometry;
    double pxPerMs = 0;
    double width = 0;   // of every row's drawing
    double height = 0;  // of one row's drawing
    std::vector<Row> rows;

    double X(long long ms) const { return geometry.left + static_cast<double>(ms) * pxPerMs; }
    double LaneY(Lane lane) const;
    double LooksY() const;  // the looks' band, below the four lanes
};

// The library's looks at an exchange, as its run over what was seen made them: from the
// command's write, one each 200 ms, until it read the status or gave up, or the watch ended.
std::vector<Look> LibraryLooks(const ObservedExchange& exchange, std::vector<Window>* windows);

Layout LayOut(const std::vector<ObservedExchange>& exchanges, const Geometry& geometry = {});

}  // namespace morvane::timeline
