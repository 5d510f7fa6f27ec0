// SPDX-License-Identifier: MIT
#include "morvane/timeline_page.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/host_check.h"
#include "morvane/markup_text.h"
#include "morvane/timeline_layout.h"

namespace morvane::timeline {

namespace {

// The watch page's drawings, and compare's: two side by side within 1,400 px.
const Geometry kRowGeometry{};
const Geometry kPairGeometry = [] {
    Geometry g;
    g.plotWidth = 560;
    g.maxPxPerMs = 0.25;  // so that most pairs, the library's waits in them, are on it
    return g;
}();

// Shapes are placed to the pixel: finer would only make the page larger.
std::string Px(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return std::string(text) == "-0" ? "0" : text;
}

// The lanes, which are the same in every row, and an axis's places, to a tenth.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
        out.resize(out.size() - 2);
    }
    return out;
}

// "2h59m", "12m5s", "48s": a cut's length, short enough to stand in it.
std::string ShortDuration(long long ms) {
    const long long s = ms / 1000;
    const auto part = [](long long n, const char* unit) { return std::to_string(n) + unit; };
    if (s >= 86400) {
        return part(s / 86400, "d") + (s % 86400 >= 3600 ? part(s % 86400 / 3600, "h") : "");
    }
    if (s >= 3600) {
        return part(s / 3600, "h") + (s % 3600 >= 60 ? part(s % 3600 / 60, "m") : "");
    }
    if (s >= 60) {
        return part(s / 60, "m") + (s % 60 > 0 ? part(s % 60, "s") : "");
    }
    return part(s, "s");
}

// "2 h 59 min 58.4 s", for the reader who wants it whole.
std::string Duration(long long ms) {
    std::string out;
    const auto add = [&](long long n, const char* unit) {
        out += (out.empty() ? "" : " ") + std::to_string(n) + unit;
    };
    if (ms >= 3600000) {
        add(ms / 3600000, " h");
    }
    if (ms >= 60000) {
        add(ms % 3600000 / 60000, " min");
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(ms % 60000) / 1000);
    return out + (out.empty() ? "" : " ") + seconds;
}

// The classes of the shapes, kept short as they stand in every row: a bar of each lane
// ("o" added while its file was still there at the watch's end), a look by what it saw.
const char* const kLaneClass[kLaneCount] = {"c", "b", "s", "r"};
const char* const kSawClass[kSawCount] = {"k0", "k1", "k2", "k3"};
const char* const kSawWords[kSawCount] = {"saw nothing", "saw the busy file", "saw the status",
                                          "gave up"};

const char kStyle[] = R"css(
body{font:14px/1.4 "DejaVu Sans",Verdana,sans-serif;margin:1em 2em;color:#111;background:#fff}
h1{font-size:20px;margin:0 0 .2em}h2{font-size:16px;margin:1em 0 .3em}
.meta{color:#444;margin:0}
table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:2px 8px;text-align:left;vertical-align:top}
section{border-left:6px solid #9c9;padding:2px 0 4px 8px;margin:6px 0;break-inside:avoid;content-visibility:auto;contain-intrinsic-size:auto 120px}
section.odd{border-left:6px double #c22;background:#fff6f6}
section h3,section h4{font-size:14px;margin:0;font-weight:normal}
mark{display:inline-block;border:1px solid #555;border-radius:3px;padding:0 4px;margin-right:4px;font-weight:bold;background:none;color:inherit}
.odd mark{background:#c22;color:#fff;border-color:#c22}
section p{margin:0;color:#333}section p.why{font-weight:bold;color:#111}
code{font:13px "DejaVu Sans Mono",monospace;overflow-wrap:anywhere}
.verdict{font-weight:bold})css";
// A rule's verdict cell is of the class of its word (NamesOf): failures red, skips grey.
const std::string kVerdictStyle = std::string(".") + NamesOf(Outcome::Fail).word + "{color:#c22}." +
                                  NamesOf(Outcome::Skip).word + "{color:#666}";
const char kStyleAfterVerdicts[] = R"css(
section svg{display:block;overflow:visible}
rect.c,rect.b,rect.s,rect.r{stroke:#222;stroke-width:.6}
rect.c{fill:#999}rect.b{fill:url(#busy)}rect.s{fill:#36c}rect.r{fill:url(#reply)}
rect.o{stroke-dasharray:3 2}
.sw{fill:url(#swait)}.bw{fill:url(#bwait)}
.k0,.k1,.k2,.k3{stroke-width:2;fill:none}.k0{stroke:#777}.k1{stroke:#d60}.k2{stroke:#36c}
.k3{stroke:#c22;stroke-width:2.4}
.grid{stroke:#ddd;stroke-width:.6}
.lim{stroke:#000;stroke-width:2;stroke-dasharray:3 1}
.st{font:10px "DejaVu Sans Mono",monospace;fill:#123}
.cut .gap{fill:#fff}.cut .brk{stroke:#333;stroke-width:1.2;fill:none}
.cl{font:9px "DejaVu Sans",sans-serif;fill:#333;text-anchor:middle}
@media print{section{background:none}}
)css";

// What every drawing made on `g` has in common, said once: its size, where its bars and waits
// lie, the lanes' names beside it (on `holder`, the element the drawing ends, inside its
// padding), and for a row on the full scale from its command on, its grid, a faint line each
// second. A shape or a <use> in every row would cost the page its size and Chromium its time.
std::string DrawingStyle(const Geometry& g, const std::string& holder, int paddingLeft,
                         int paddingBottom) {
    std::string style =
        "section svg{width:" + Px(g.Width()) + "px;height:" + Px(g.Height()) + "px}";
    for (int lane = 0; lane < kLaneCount; ++lane) {
        style += std::string("rect.") + kLaneClass[lane] +
                 "{y:" + Fixed(g.LaneY(static_cast<Lane>(lane))) +
                 "px;height:" + Fixed(g.laneHeight) + "px}";
    }
    const auto wait = [&](const char* name, Lane lane) {
        return std::string(".") + name + "{y:" + Fixed(g.LaneY(lane) - g.laneGap / 2) +
               "px;height:" + Fixed(g.laneHeight + g.laneGap) + "px}";
    };
    style += wait("sw", Lane::Status) + wait("bw", Lane::Busy);
    std::string names;
    for (int lane = 0; lane < kLaneCount; ++lane) {
        names += std::string(LaneName(static_cast<Lane>(lane))) + "\\A ";
    }
    style += holder + "{position:relative}" + holder + "::after{content:\"" + names +
             "looks\";white-space:pre;position:absolute;left:" + std::to_string(paddingLeft + 2) +
             "px;bottom:" + std::to_string(paddingBottom) + "px;padding-bottom:" +
             Fixed(g.Height() - (kLaneCount + 1) * (g.laneHeight + g.laneGap) - 2) +
             "px;font:10px/" + Fixed(g.laneHeight + g.laneGap) +
             "px \"DejaVu Sans\",sans-serif;color:#333;pointer-events:none}";
    std::string grid;
    for (long long ms = 1000; static_cast<double>(ms) * g.maxPxPerMs <= g.plotWidth; ms += 1000) {
        const double x = g.left + static_cast<double>(ms) * g.maxPxPerMs;
        grid += ",transparent " + Fixed(x) + "px,#ddd " + Fixed(x) + "px,#ddd " + Fixed(x + 0.6) +
                "px,transparent " + Fixed(x + 0.6) + "px";
    }
    return style + "section svg:not([data-axis]){background:linear-gradient(90deg" + grid +
           ");print-color-adjust:exact;-webkit-print-color-adjust:exact}";
}

// Once for every drawing of the page: the patterns, so that lanes and waits read without
// colour, and the full scale's axis.
std::string Shared(const Geometry& g) {
    // A row drawn without an axis of its own has the axis of this one.
    char full[64];
    std::snprintf(full, sizeof full, "%.6g:0 %.0f %s", g.maxPxPerMs, g.plotWidth / g.maxPxPerMs,
                  Fixed(g.left).c_str());
    return "<svg id=\"shared\" data-axis=\"" + std::string(full) +
           "\" width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>" +
           R"svg(<pattern id="busy" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="6" height="6" fill="#f93"/><rect width="2" height="6" fill="#a40"/></pattern>)svg"
           R"svg(<pattern id="reply" width="4" height="4" patternUnits="userSpaceOnUse"><rect width="4" height="4" fill="#9d9"/><circle cx="2" cy="2" r="1" fill="#262"/></pattern>)svg"
           R"svg(<pattern id="swait" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="8" height="8" fill="#ffe9a8" fill-opacity=".55"/><rect width="1" height="8" fill="#c90" fill-opacity=".5"/></pattern>)svg"
           R"svg(<pattern id="bwait" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(-45)"><rect width="8" height="8" fill="#e6d5ff" fill-opacity=".55"/><rect width="1" height="8" fill="#73c" fill-opacity=".5"/></pattern>)svg"
           "</defs></svg>";
}

// A row drawn to the full scale from its command on, one grid line a second: the shared grid.
bool FullScale(const Geometry& g, const Axis& axis) {
    return axis.stretches.size() == 1 && axis.stretches[0].fromMs == 0 &&
           axis.pxPerMs == g.maxPxPerMs && axis.gridStepMs == 1000;
}

std::string ResultLabel(int code) {
    const char* name = QorSLIMbusMVResultName(code);
    return std::to_string(code) + (code < 0 && name != nullptr ? std::string(" ") + name : "");
}

// What a caller got: the call's own result where there was one, else the library's run's;
// nothing while that run was still under way.
std::optional<int> ResultOf(const PageExchange& p) {
    if (p.libraryResult) {
        return p.libraryResult;
    }
    if (p.exchange.Finished()) {
        return p.exchange.callerResult;
    }
    return std::nullopt;
}

std::string WhyOf(const PageExchange& p) {
    return p.why ? *p.why : WhatHappened(p.exchange);
}

// The result; where what was seen allows more than one, each of them; none while the library
// was still waiting.
std::string ResultText(const PageExchange& p) {
    const std::optional<int> result = ResultOf(p);
    if (!result) {
        return "still under way";
    }
    if (p.libraryResult || p.exchange.Certain()) {
        return ResultLabel(*result);
    }
    std::string label;
    for (const int possible : p.exchange.PossibleResults()) {
        label += (label.empty() ? "" : " or ") + ResultLabel(possible);
    }
    return label;
}

bool Plain(const PageExchange& p) {
    const std::optional<int> result = ResultOf(p);
    return result && *result >= 0 && WhyOf(p).empty();
}

std::string Badge(const PageExchange& p) {
    if (p.exchange.incomplete) {
        return "IN PART";
    }
    const std::optional<int> result = ResultOf(p);
    if (!result) {
        return "UNDER WAY";
    }
    if (!p.libraryResult && !p.exchange.Certain()) {
        return "UNSURE";
    }
    return *result < 0 ? "FAILED" : Plain(p) ? "OK" : "ODD";
}

std::string BadgeHtml(const PageExchange& p) {
    return "<mark>" + Badge(p) + "</mark>";
}

std::string WhyHtml(const PageExchange& p) {
    const std::string why = WhyOf(p);
    return why.empty() ? "" : "<p class=\"why\">" + MarkupEscaped(why) + "</p>";
}

// A drawing's opening: on the full scale its axis and its grid are the page's; on another the
// axis rides along ("scale:from to x,..." for each stretch), so that a reader of the drawing
// can tell a time from a place, with a faint line each second (or coarser) to compare rows by.
std::string SvgOpening(const Geometry& g, const Axis& axis) {
    if (FullScale(g, axis)) {
        return "<svg>";
    }
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.6g", axis.pxPerMs);
    std::string svg = "<svg data-axis=\"" + std::string(scale) + ":";
    for (std::size_t k = 0; k < axis.stretches.size(); ++k) {
        const Stretch& s = axis.stretches[k];
        svg += (k > 0 ? "," : "") + std::to_string(s.fromMs) + " " + std::to_string(s.toMs) + " " +
               Fixed(s.x);
    }
    svg += "\">";
    std::string grid;
    for (const long long ms : axis.GridMs()) {
        grid += "M" + Px(axis.X(ms)) + " 0V" + Px(g.Height());
    }
    if (!grid.empty()) {
        svg += "<path class=\"grid\" d=\"" + grid + "\"/>";
    }
    return svg;
}

// Each wait behind the lane it waits on: a status beyond its band came too late, a busy file
// beyond its band outlived the library's patience. Into `limits`, each wait's tenth look, drawn
// over the bars.
std::string WaitsSvg(const Geometry& g, const Row& row, bool plain, std::string& limits) {
    std::string svg;
    for (const Window& w : row.windows) {
        if (plain && !w.Long()) {
            continue;
        }
        const bool statusWait = w.kind == Window::Kind::StatusWait;
        const double top = g.LaneY(statusWait ? Lane::Status : Lane::Busy) - g.laneGap / 2;
        svg += "<rect class=\"" + std::string(statusWait ? "sw" : "bw") + "\" x=\"" + Px(w.x) +
               "\" width=\"" + Px(w.width) + "\"/>";
        limits +=
            "M" + Px(w.x + w.width) + " " + Px(top - 2) + "v" + Px(g.laneHeight + g.laneGap + 4);
    }
    return svg;
}

// A cut: the stretch between its two slanted strokes is cut short, its length below.
std::string CutsSvg(const Geometry& g, const Axis& axis) {
    std::string svg;
    for (const Cut& cut : axis.cuts) {
        std::size_t looks = 0;
        std::string seen;
        for (int saw = 0; saw < kSawCount; ++saw) {
            looks += cut.looks[saw];
            if (cut.looks[saw] > 0) {
                seen += std::string(seen.empty() ? ": " : ", ") + std::to_string(cut.looks[saw]) +
                        " " + kSawWords[saw];
            }
        }
        const std::string h = Px(g.Height());
        const std::string left = Px(cut.x + 2), leftTop = Px(cut.x + 8);
        const std::string right = Px(cut.x + cut.width - 8), rightTop = Px(cut.x + cut.width - 2);
        svg += "<g class=\"cut\"><title>" + Duration(cut.toMs - cut.fromMs) +
               " cut short, in which nothing changed; " + std::to_string(looks) + " looks" + seen +
               "</title><path class=\"gap\" d=\"M" + left + " " + h + "L" + leftTop + " 0H" +
               rightTop + "L" + right + " " + h + "z\"/><path class=\"brk\" d=\"M" + left + " " +
               h + "L" + leftTop + " 0M" + right + " " + h + "L" + rightTop +
               " 0\"/><text class=\"cl\" x=\"" + Px(cut.x + cut.width / 2) + "\" y=\"" +
               Px(g.LooksY() + g.lookHeight - 2) + "\">" + ShortDuration(cut.toMs - cut.fromMs) +
               "</text></g>";
    }
    return svg;
}

// The looks, one path per kind of sight: short for nothing, taller for busy, full height for
// the status, thick where the library gave up.
std::string LooksSvg(const Geometry& g, const Row& row) {
    std::string paths[kSawCount];
    for (const Look& look : row.looks) {
        const double height = look.saw == Saw::Nothing ? g.lookHeight * 0.4
                              : look.saw == Saw::Busy  ? g.lookHeight * 0.7
                                                       : g.lookHeight;
        paths[static_cast<int>(look.saw)] +=
            "M" + Px(look.x) + " " + Px(g.LooksY() + g.lookHeight) + "v-" + Px(height);
    }
    std::string svg;
    for (int saw = 0; saw < kSawCount; ++saw) {
        if (!paths[saw].empty()) {
            svg += "<path class=\"" + std::string(kSawClass[saw]) + "\" d=\"" + paths[saw] + "\"/>";
        }
    }
    return svg;
}

// The drawing of one row. A plain one leaves out what adds nothing there: the waits that ended
// within half their looks, and a status that is just the result's number.
std::string Drawing(const Geometry& g, const Row& row, const ObservedExchange& e,
                    const std::optional<int>& plainResult) {
    const Axis& axis = row.axis;
    std::string svg = SvgOpening(g, axis);
    std::string limits;
    svg += WaitsSvg(g, row, plainResult.has_value(), limits);
    for (const Bar& bar : row.bars) {
        svg += "<rect class=\"" + std::string(kLaneClass[static_cast<int>(bar.lane)]) +
               (bar.open ? " o" : "") + "\" x=\"" + Px(bar.x) + "\" width=\"" +
               Px(std::max(bar.width, 1.0)) + "\"/>";
    }
    svg += CutsSvg(g, axis);
    if (!limits.empty()) {
        svg += "<path class=\"lim\" d=\"" + limits + "\"/>";
    }
    if (e.statusMs && !(plainResult && e.statusLine == std::to_string(*plainResult))) {
        double x = axis.X(*e.statusMs - e.commandMs) + 4;
        for (const Bar& bar : row.bars) {
            if (bar.lane == Lane::Status) {
                x = bar.x + std::max(bar.width, 1.0) + 4;
            }
        }
        svg += "<text class=\"st\" x=\"" + Px(x) + "\" y=\"" +
               Px(g.LaneY(Lane::Status) + g.laneHeight - 2) + "\">\"" +
               MarkupEscaped(Shown(e.statusLine)) + "\"</text>";
    }
    svg += LooksSvg(g, row) + "</svg>";
    if (axis.gridStepMs != 1000) {  // before the drawing, which ends its holder
        svg =
            "<p class=\"meta\">A grid line each " + ShortDuration(axis.gridStepMs) + ".</p>" + svg;
    }
    return svg;
}

std::string Legend() {
    return "<p class=\"meta\">Lanes: each exchange file from when it appeared to when it went "
           "(dashed: still there at the watch's end). Looks: the library's, every 200 ms, short "
           "when it saw nothing, taller when it saw the busy file, full when it saw the status, "
           "thick where it gave up. Shaded behind the status lane: the library's ten-look wait "
           "for the status (begun anew by each look that saw the busy file); behind the busy "
           "lane: its ten-look wait for the busy file to go once it saw the status; a dashed line "
           "at each wait's tenth look (on a plain success, only a wait that ran past half its "
           "looks). A faint line each second, or coarser where a row says so. Each row has a "
           "scale that fits it: a stretch of over four seconds in which nothing changed is cut "
           "short between two slanted strokes, its length written below them.</p>";
}

std::string Head(const std::string& title, const std::string& style, bool refreshing,
                 int refreshSeconds) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    if (refreshing) {
        html += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refreshSeconds) + "\">";
    }
    return html + "<title>" + MarkupEscaped(title) + "</title><style>" + kStyle + kVerdictStyle +
           kStyleAfterVerdicts + style + "</style></head>\n<body>";
}

}  // namespace

PageRow DrawPageRow(const PageExchange& p, std::size_t number) {
    const ObservedExchange& e = p.exchange;
    PageRow row;
    row.number = number;
    row.result = ResultOf(p);
    row.tookMs = e.library.endMs - e.commandMs;
    row.inPart = e.incomplete;
    const std::string line = TestProgramLine(e);
    row.html = "<section" + std::string(Plain(p) ? "" : " class=\"odd\"") + " id=\"x" +
               std::to_string(number) + "\"><h3>" + BadgeHtml(p) + "#" + std::to_string(number) +
               " " + MarkupEscaped(p.clock) + " " +
               (p.label.empty() ? "" : MarkupEscaped(p.label) + ": ") + "<code>" +
               MarkupEscaped(Shown(e.command)) + "</code> \u2192 <b>" +
               MarkupEscaped(ResultText(p)) + "</b></h3>";
    if (!line.empty()) {
        row.html += "<p>" + MarkupEscaped(line) + "</p>";
    }
    row.html += WhyHtml(p) +
                Drawing(kRowGeometry, LayOutRow(e, FitAxis({&e}, kRowGeometry)), e,
                        Plain(p) ? row.result : std::nullopt) +
                "</section>\n";
    return row;
}

std::string PageHtml(const Page& page) {
    std::deque<PageRow> rows;
    for (std::size_t i = 0; i < page.exchanges.size(); ++i) {
        rows.push_back(DrawPageRow(page.exchanges[i], i + 1));
    }
    return PageHtml(page, rows);
}

std::string PageHtml(const Page& page, const std::deque<PageRow>& rows) {
    const std::string title = "morvanectl " + page.tool + ": " + std::to_string(rows.size()) +
                              " exchange" + (rows.size() == 1 ? "" : "s");
    std::string html = Head(title, DrawingStyle(kRowGeometry, "section", 8, 4), page.refreshing,
                            page.refreshSeconds);
    html += "<h1>" + MarkupEscaped(title) + "</h1><p class=\"meta\">Exchange directory " +
            MarkupEscaped(page.directory) + ". " +
            (page.refreshing ? "Still running: this page reloads every " +
                                   std::to_string(page.refreshSeconds) + " s."
                             : std::string("Ended.")) +
            "</p>\n";

    // The summary: exchanges by result, the slowest, those seen in part.
    std::map<int, int> byResult;
    int underWay = 0;
    int inPart = 0;
    const PageRow* slowest = nullptr;
    for (const PageRow& row : rows) {
        if (row.result) {
            ++byResult[*row.result];
        } else {
            ++underWay;
        }
        inPart += row.inPart ? 1 : 0;
        if (slowest == nullptr || row.tookMs > slowest->tookMs) {
            slowest = &row;
        }
    }
    html += "<h2>Summary</h2><table><tr><th>result</th><th>exchanges</th></tr>";
    for (auto it = byResult.rbegin(); it != byResult.rend(); ++it) {
        html += "<tr><td>" + MarkupEscaped(ResultLabel(it->first)) + "</td><td>" +
                std::to_string(it->second) + "</td></tr>";
    }
    if (underWay > 0) {
        html += "<tr><td>still under way</td><td>" + std::to_string(underWay) + "</td></tr>";
    }
    html += "</table><p>";
    if (slowest != nullptr) {
        const std::string number = std::to_string(slowest->number);
        html += "Slowest: <a href=\"#x" + number + "\">#" + number + "</a>, " +
                std::to_string(slowest->tookMs) + " ms. ";
    }
    html += "Seen only in part: " + std::to_string(inPart) + ".</p>\n";
    for (const std::string& note : page.notes) {
        html += "<p class=\"meta\">" + MarkupEscaped(note) + "</p>";
    }
    if (!page.rules.empty()) {
        html +=
            "<h2>Rules</h2><table><tr><th>verdict</th><th>rule</th><th>evidence</th>"
            "<th>decided by</th></tr>";
        for (const PageRule& rule : page.rules) {
            std::string links;
            for (const std::size_t i : rule.exchanges) {
                links += " <a href=\"#x" + std::to_string(i + 1) + "\">#" + std::to_string(i + 1) +
                         "</a>";
            }
            html += "<tr><td class=\"verdict " + MarkupEscaped(rule.verdict) + "\">" +
                    MarkupEscaped(rule.verdict) + "</td><td>" + MarkupEscaped(rule.name) +
                    "</td><td>" + MarkupEscaped(rule.evidence) + "</td><td>" + links + "</td></tr>";
        }
        html += "</table>\n";
    }
    html += "<h2>Exchanges</h2>" + Legend() + Shared(kRowGeometry) + "\n";
    std::size_t size = html.size() + 32;
    for (const PageRow& row : rows) {
        size += row.html.size();
    }
    html.reserve(size);
    for (const PageRow& row : rows) {
        html += row.html;
    }
    return html + "</body></html>\n";
}

std::vector<std::size_t> DrawnPairs(const std::vector<bool>& changed) {
    std::vector<std::size_t> drawn;
    std::size_t next = 0;  // the first pair not yet drawn or passed over
    for (std::size_t i = 0; i < changed.size() && drawn.size() < kMaxDrawnPairs; ++i) {
        if (!changed[i]) {
            continue;
        }
        // The context before it, then it, then the context after it, up to the next change.
        const std::size_t from = std::max(next, i >= kContextPairs ? i - kContextPairs : 0);
        std::size_t to = std::min(changed.size(), i + 1 + kContextPairs);
        for (std::size_t k = i + 1; k < to; ++k) {
            if (changed[k]) {
                to = k;  // the next change draws its own context
            }
        }
        for (std::size_t k = from; k < to && drawn.size() < kMaxDrawnPairs; ++k) {
            drawn.push_back(k);
        }
        next = to;
        i = to - 1;
    }
    return drawn;
}

namespace {

// The index: every changed pair drawn, linked; `indexed` counts them.
std::string CompareIndex(const ComparePage& page, std::size_t& indexed) {
    indexed = 0;
    std::string index;
    for (const CompareRow& row : page.rows) {
        if (!row.Changed()) {
            continue;
        }
        ++indexed;
        const PageExchange& any = row.a ? *row.a : *row.b;
        std::string what = !row.a ? "only in B" : !row.b ? "only in A" : "";
        for (const std::string& difference : row.differences) {
            what += (what.empty() ? "" : "; ") + difference;
        }
        const std::string number = std::to_string(row.number);
        index += "<li><a href=\"#p" + number + "\">#" + number + "</a> <code>" +
                 MarkupEscaped(Shown(any.exchange.command)) + "</code>: " + MarkupEscaped(what) +
                 "</li>";
    }
    std::string html = "<h2>What changed</h2>";
    html += indexed == 0 ? std::string("<p>Nothing changed.</p>")
                         : "<ul class=\"index\">" + index + "</ul>";
    if (indexed < page.changed) {
        html += "<p class=\"meta\">" + std::to_string(page.changed - indexed) +
                " more changed pairs are not drawn: a page draws at most " +
                std::to_string(kMaxDrawnPairs) +
                " pairs. compare's text and --json tell every one.</p>";
    }
    return html;
}

// A run of pairs not drawn, from `from` to `to`: the same, or, past the last drawn pair when
// the page is full, not drawn.
std::string UndrawnRun(std::size_t from, std::size_t to, bool same) {
    if (from > to) {
        return {};
    }
    const std::size_t count = to - from + 1;
    return "<p class=\"same\" data-pairs=\"" + std::to_string(count) + "\">#" +
           std::to_string(from) + (count > 1 ? "&ndash;#" + std::to_string(to) : "") + ": " +
           std::to_string(count) + (count == 1 ? " pair" : " pairs") +
           (same ? " the same" : " not drawn") + "</p>\n";
}

// One pair: its heading, and both sides on one axis that fits the pair.
std::string PairSection(const CompareRow& row) {
    const bool changed = row.Changed();
    const PageExchange& any = row.a ? *row.a : *row.b;
    std::string heading = "#" + std::to_string(row.number) + " <code>" +
                          MarkupEscaped(Shown(any.exchange.command)) + "</code>";
    if (!row.a || !row.b) {
        heading += std::string(" &mdash; only in ") + (row.a ? "A" : "B");
    }
    for (const std::string& difference : row.differences) {
        heading += "<br><b>" + MarkupEscaped(difference) + "</b>";
    }
    std::string html = "<section class=\"pair" + std::string(changed ? " changed" : "") +
                       "\" id=\"p" + std::to_string(row.number) + "\" data-changed=\"" +
                       (changed ? "1" : "0") + "\"><h3>" + heading + "</h3>";
    std::vector<const ObservedExchange*> sides;
    for (const auto* p : {&row.a, &row.b}) {
        if (*p) {
            sides.push_back(&(*p)->exchange);
        }
    }
    const Axis axis = FitAxis(sides, kPairGeometry);
    const auto side = [&](const std::optional<PageExchange>& p, const char* name) {
        if (!p) {
            return "<div class=\"side none\">not in " + std::string(name) + "</div>";
        }
        return "<div class=\"side" + std::string(Plain(*p) ? "" : " odd") + "\"><h4>" +
               BadgeHtml(*p) + name + " " + MarkupEscaped(p->clock) + " \u2192 <b>" +
               MarkupEscaped(ResultText(*p)) + "</b></h4>" + WhyHtml(*p) +
               Drawing(kPairGeometry, LayOutRow(p->exchange, axis), p->exchange,
                       Plain(*p) ? ResultOf(*p) : std::nullopt) +
               "</div>";
    };
    return html + side(row.a, "A") + side(row.b, "B") + "</section>\n";
}

}  // namespace

std::string ComparePageHtml(const ComparePage& page) {
    std::string html = Head("morvanectl compare",
                            DrawingStyle(kPairGeometry, ".side:not(.none)", 0, 0) +
                                ".pair{display:grid;grid-template-columns:minmax(0,1fr) "
                                "minmax(0,1fr);gap:12px;margin:6px 0;border-left:6px solid #9c9;"
                                "padding:2px 0 4px 8px;content-visibility:auto;"
                                "contain-intrinsic-size:auto 150px}"
                                ".pair.changed{border-left:6px double #c22;background:#fff6f6}"
                                ".pair h3{grid-column:1/3;font-size:14px;margin:0;"
                                "font-weight:normal}"
                                ".side{display:flex;flex-direction:column}"
                                ".side svg{margin-top:auto}"  // both sides' drawings level
                                ".none{color:#666;font-style:italic}"
                                ".same{color:#444;margin:6px 0;padding:2px 8px;"
                                "border-left:6px dotted #9c9}",
                            false, 0);
    html += "<h1>morvanectl compare</h1><p class=\"meta\">A: " + MarkupEscaped(page.nameA) +
            "<br>B: " + MarkupEscaped(page.nameB) + "</p><p>" + MarkupEscaped(page.summary) +
            ".</p>\n";
    std::size_t indexed = 0;
    html += CompareIndex(page, indexed);
    html += "\n<h2>The pairs</h2>" + Legend() + Shared(kPairGeometry) + "\n";
    std::size_t next = 1;  // the first pair not yet shown
    for (const CompareRow& row : page.rows) {
        html += UndrawnRun(next, row.number - 1, true);
        next = row.number + 1;
        html += PairSection(row);
    }
    html += UndrawnRun(next, page.pairs, indexed == page.changed);
    return html + "</body></html>\n";
}

}  // namespace morvane::timeline
