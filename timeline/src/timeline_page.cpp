// SPDX-License-Identifier: MIT
#include "morvane/timeline_page.h"

#include <cstdio>
#include <map>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/markup_text.h"
#include "morvane/timeline_layout.h"

namespace morvane::timeline {

namespace {

// Shapes are placed to a tenth of a pixel: finer would only make the page larger.
std::string Px(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) {
        out.resize(out.size() - 2);
    }
    return out;
}

const char kStyle[] = R"css(
body{font:14px/1.4 "DejaVu Sans",Verdana,sans-serif;margin:1em 2em;color:#111;background:#fff}
h1{font-size:20px;margin:0 0 .2em}h2{font-size:16px;margin:1em 0 .3em}
.meta{color:#444;margin:0}
table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:2px 8px;text-align:left;vertical-align:top}
.ex{border-left:6px solid #9c9;padding:2px 0 4px 8px;margin:6px 0;break-inside:avoid;content-visibility:auto;contain-intrinsic-size:auto 130px}
.ex.odd{border-left:6px double #c22;background:#fff6f6}
.ex h3{font-size:14px;margin:0;font-weight:normal}
.badge{display:inline-block;border:1px solid #555;border-radius:3px;padding:0 4px;margin-right:4px;font-weight:bold}
.odd .badge{background:#c22;color:#fff;border-color:#c22}
.why{margin:0;font-weight:bold}.line{margin:0;color:#333}
code{font:13px "DejaVu Sans Mono",monospace}
.verdict{font-weight:bold}.FAIL{color:#c22}.SKIP{color:#666}
svg.tl{display:block;overflow:visible}
.ln{font:10px "DejaVu Sans",sans-serif;fill:#333}
.b{stroke:#222;stroke-width:.6}
.b.command{fill:#999}.b.busy{fill:url(#busy)}.b.status{fill:#36c}.b.reply{fill:url(#reply)}
.b.open{stroke-dasharray:3 2}
.w{stroke:none}.w.status-wait{fill:url(#swait)}.w.busy-wait{fill:url(#bwait)}
.lk{stroke-width:2;fill:none}.lk.nothing{stroke:#777}.lk.busy{stroke:#d60}.lk.status{stroke:#36c}
.lk.gave-up{stroke:#c22;stroke-width:2.4}
.grid{stroke:#ddd;stroke-width:.6}
.lim{stroke:#000;stroke-width:2;stroke-dasharray:3 1}
.st{font:10px "DejaVu Sans Mono",monospace;fill:#123}
@media print{.ex{background:none}}
)css";

// The patterns, once for every drawing of the page: lanes and waits read without colour.
const char kPatterns[] =
    R"svg(<svg width="0" height="0" style="position:absolute" aria-hidden="true"><defs>)svg"
    R"svg(<pattern id="busy" width="6" height="6" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="6" height="6" fill="#f93"/><rect width="2" height="6" fill="#a40"/></pattern>)svg"
    R"svg(<pattern id="reply" width="4" height="4" patternUnits="userSpaceOnUse"><rect width="4" height="4" fill="#9d9"/><circle cx="2" cy="2" r="1" fill="#262"/></pattern>)svg"
    R"svg(<pattern id="swait" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(45)"><rect width="8" height="8" fill="#ffe9a8" fill-opacity=".55"/><rect width="1" height="8" fill="#c90" fill-opacity=".5"/></pattern>)svg"
    R"svg(<pattern id="bwait" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(-45)"><rect width="8" height="8" fill="#e6d5ff" fill-opacity=".55"/><rect width="1" height="8" fill="#73c" fill-opacity=".5"/></pattern>)svg"
    R"svg(</defs></svg>)svg";

std::string ResultLabel(int code) {
    const char* name = QorSLIMbusMVResultName(code);
    return std::to_string(code) + (code < 0 && name != nullptr ? std::string(" ") + name : "");
}

int ResultOf(const PageExchange& p) {
    return p.libraryResult ? *p.libraryResult : p.exchange.callerResult;
}

// The result, or where what was seen allows more than one, each of them.
std::string ResultsLabel(const PageExchange& p) {
    if (p.libraryResult || p.exchange.Certain()) {
        return ResultLabel(ResultOf(p));
    }
    std::string label;
    for (const int result : p.exchange.PossibleResults()) {
        label += (label.empty() ? "" : " or ") + ResultLabel(result);
    }
    return label;
}

bool Plain(const PageExchange& p) {
    return ResultOf(p) >= 0 && WhatHappened(p.exchange).empty();
}

std::string Badge(const PageExchange& p) {
    if (p.exchange.incomplete) {
        return "IN PART";
    }
    if (!p.libraryResult && !p.exchange.Certain()) {
        return "UNSURE";
    }
    return ResultOf(p) < 0 ? "FAILED" : Plain(p) ? "OK" : "ODD";
}

std::string Drawing(const Layout& layout, const Row& row, const ObservedExchange& e) {
    const Geometry& g = layout.geometry;
    // The scale rides along, so that a reader of the drawing can tell a time from a place.
    std::string svg = "<svg class=\"tl\" width=\"" + Px(layout.width) + "\" height=\"" +
                      Px(layout.height) + "\" data-left=\"" + Px(g.left) + "\" data-px-per-ms=\"" +
                      std::to_string(layout.pxPerMs) + "\" role=\"img\" aria-label=\"timeline\">";
    // A faint line each second, so that rows can be compared by eye.
    std::string grid;
    for (long long ms = 1000; layout.X(ms) < layout.width; ms += 1000) {
        grid += "M" + Px(layout.X(ms)) + " 0V" + Px(layout.height);
    }
    if (!grid.empty()) {
        svg += "<path class=\"grid\" d=\"" + grid + "\"/>";
    }
    // Each wait behind the lane it waits on: a status beyond its band came too late, a busy
    // file beyond its band outlived the library's patience.
    std::string limits;  // each wait's tenth look, drawn over the bars
    for (const Window& w : row.windows) {
        const bool statusWait = w.kind == Window::Kind::StatusWait;
        const double top = layout.LaneY(statusWait ? Lane::Status : Lane::Busy) - g.laneGap / 2;
        svg += "<rect class=\"w " + std::string(statusWait ? "status-wait" : "busy-wait") +
               "\" data-from-ms=\"" + std::to_string(w.fromMs) + "\" data-to-ms=\"" +
               std::to_string(w.toMs) + "\" x=\"" + Px(w.x) + "\" y=\"" + Px(top) + "\" width=\"" +
               Px(w.width) + "\" height=\"" + Px(g.laneHeight + g.laneGap) + "\"/>";
        limits +=
            "M" + Px(w.x + w.width) + " " + Px(top - 2) + "v" + Px(g.laneHeight + g.laneGap + 4);
    }
    for (int lane = 0; lane < kLaneCount; ++lane) {
        svg += "<text class=\"ln\" x=\"2\" y=\"" +
               Px(layout.LaneY(static_cast<Lane>(lane)) + g.laneHeight - 2) + "\">" +
               LaneName(static_cast<Lane>(lane)) + "</text>";
    }
    svg += "<text class=\"ln\" x=\"2\" y=\"" + Px(layout.LooksY() + g.lookHeight - 1) +
           "\">looks</text>";
    for (const Bar& bar : row.bars) {
        svg += "<rect class=\"b " + std::string(LaneName(bar.lane)) + (bar.open ? " open" : "") +
               "\" data-from-ms=\"" + std::to_string(bar.fromMs) + "\" data-to-ms=\"" +
               std::to_string(bar.toMs) + "\" x=\"" + Px(bar.x) + "\" y=\"" +
               Px(layout.LaneY(bar.lane)) + "\" width=\"" + Px(std::max(bar.width, 1.0)) +
               "\" height=\"" + Px(g.laneHeight) + "\"/>";
    }
    if (!limits.empty()) {
        svg += "<path class=\"lim\" d=\"" + limits + "\"/>";
    }
    if (e.statusMs) {
        double x = layout.X(*e.statusMs - e.commandMs) + 4;
        for (const Bar& bar : row.bars) {
            if (bar.lane == Lane::Status) {
                x = bar.x + std::max(bar.width, 1.0) + 4;
            }
        }
        svg += "<text class=\"st\" x=\"" + Px(x) + "\" y=\"" +
               Px(layout.LaneY(Lane::Status) + g.laneHeight - 2) + "\">\"" +
               MarkupEscaped(Shown(e.statusLine)) + "\"</text>";
    }
    // The looks, one path per kind of sight: short for nothing, taller for busy, full height
    // for the status, thick where the library gave up.
    std::map<Saw, std::string> paths;
    for (const Look& look : row.looks) {
        const double height = look.saw == Saw::Nothing ? g.lookHeight * 0.4
                              : look.saw == Saw::Busy  ? g.lookHeight * 0.7
                                                       : g.lookHeight;
        paths[look.saw] +=
            "M" + Px(look.x) + " " + Px(layout.LooksY() + g.lookHeight) + "v-" + Px(height);
    }
    for (const auto& [saw, d] : paths) {
        svg += "<path class=\"lk " + std::string(SawName(saw)) + "\" d=\"" + d + "\"/>";
    }
    return svg + "</svg>";
}

std::string Legend() {
    return "<p class=\"meta\">Lanes: each exchange file from when it appeared to when it went "
           "(dashed: still there at the watch's end). Looks: the library's, every 200 ms, short "
           "when it saw nothing, taller when it saw the busy file, full when it saw the status, "
           "thick where it gave up. Shaded behind the status lane: the library's ten-look wait "
           "for the status (begun anew by each look that saw the busy file); behind the busy "
           "lane: its ten-look wait for the busy file to go once it saw the status; a dashed line "
           "at "
           "each wait's tenth look. A faint line each second.</p>";
}

}  // namespace

std::string ComparePageHtml(const ComparePage& page) {
    // One layout of every exchange of both sides, so that all share one scale.
    std::vector<ObservedExchange> exchanges;
    std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> at;
    for (const CompareRow& row : page.rows) {
        std::optional<std::size_t> a, b;
        if (row.a) {
            a = exchanges.size();
            exchanges.push_back(row.a->exchange);
        }
        if (row.b) {
            b = exchanges.size();
            exchanges.push_back(row.b->exchange);
        }
        at.emplace_back(a, b);
    }
    const Layout layout = LayOut(exchanges);
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    html += "<title>morvanectl compare</title><style>" + std::string(kStyle) +
            ".pair{display:grid;grid-template-columns:1fr 1fr;gap:12px;margin:6px 0;"
            "border-left:6px solid #9c9;padding:2px 0 4px 8px}"
            ".pair.changed{border-left:6px double #c22;background:#fff6f6}"
            ".pair h3{grid-column:1/3;font-size:14px;margin:0;font-weight:normal}"
            ".side{overflow-x:auto}.none{color:#666;font-style:italic}</style></head><body>\n";
    html += "<h1>morvanectl compare</h1><p class=\"meta\">A: " + MarkupEscaped(page.nameA) +
            "<br>B: " + MarkupEscaped(page.nameB) + "</p><p>" + MarkupEscaped(page.summary) +
            ".</p>" + Legend() + kPatterns + "\n";
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        const CompareRow& row = page.rows[i];
        const bool changed = !row.a || !row.b || !row.differences.empty();
        const PageExchange& any = row.a ? *row.a : *row.b;
        std::string heading = "#" + std::to_string(i + 1) + " <code>" +
                              MarkupEscaped(Shown(any.exchange.command)) + "</code>";
        if (!row.a || !row.b) {
            heading += std::string(" &mdash; only in ") + (row.a ? "A" : "B");
        }
        for (const std::string& difference : row.differences) {
            heading += "<br><b>" + MarkupEscaped(difference) + "</b>";
        }
        html += "<section class=\"pair" + std::string(changed ? " changed" : "") + "\" id=\"p" +
                std::to_string(i + 1) + "\" data-changed=\"" + (changed ? "1" : "0") + "\"><h3>" +
                heading + "</h3>";
        const auto side = [&](const std::optional<PageExchange>& p,
                              const std::optional<std::size_t>& index, const char* name) {
            if (!p) {
                return "<div class=\"side none\">not in " + std::string(name) + "</div>";
            }
            return "<div class=\"side\">" + std::string(name) + " " + MarkupEscaped(p->clock) +
                   " &rarr; <b>" +
                   (p->libraryResult ? MarkupEscaped(ResultLabel(*p->libraryResult))
                                     : std::string("under way")) +
                   "</b>" + Drawing(layout, layout.rows[*index], p->exchange) + "</div>";
        };
        html += side(row.a, at[i].first, "A") + side(row.b, at[i].second, "B") + "</section>\n";
    }
    return html + "</body></html>\n";
}

std::string PageHtml(const Page& page) {
    std::vector<ObservedExchange> exchanges;
    exchanges.reserve(page.exchanges.size());
    for (const PageExchange& p : page.exchanges) {
        exchanges.push_back(p.exchange);
    }
    const Layout layout = LayOut(exchanges);

    const std::string title = "morvanectl " + page.tool + ": " +
                              std::to_string(page.exchanges.size()) + " exchange" +
                              (page.exchanges.size() == 1 ? "" : "s");
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    if (page.refreshing) {
        html +=
            "<meta http-equiv=\"refresh\" content=\"" + std::to_string(page.refreshSeconds) + "\">";
    }
    html +=
        "<title>" + MarkupEscaped(title) + "</title><style>" + kStyle + "</style></head>\n<body>";
    html += "<h1>" + MarkupEscaped(title) + "</h1><p class=\"meta\">Exchange directory " +
            MarkupEscaped(page.directory) + ". " +
            (page.refreshing ? "Still running: this page reloads every " +
                                   std::to_string(page.refreshSeconds) + " s."
                             : std::string("Ended.")) +
            "</p>\n";

    // The summary: exchanges by result, the slowest, those seen in part.
    std::map<int, int> byResult;
    int inPart = 0;
    std::optional<std::size_t> slowest;
    long long slowestMs = -1;
    for (std::size_t i = 0; i < page.exchanges.size(); ++i) {
        const PageExchange& p = page.exchanges[i];
        ++byResult[ResultOf(p)];
        inPart += p.exchange.incomplete ? 1 : 0;
        // How long the exchange took: from its command to the library's return.
        const long long took = p.exchange.library.endMs - p.exchange.commandMs;
        if (took > slowestMs) {
            slowestMs = took;
            slowest = i;
        }
    }
    html += "<h2>Summary</h2><table><tr><th>result</th><th>exchanges</th></tr>";
    for (auto it = byResult.rbegin(); it != byResult.rend(); ++it) {
        html += "<tr><td>" + MarkupEscaped(ResultLabel(it->first)) + "</td><td>" +
                std::to_string(it->second) + "</td></tr>";
    }
    html += "</table><p>";
    if (slowest) {
        html += "Slowest: <a href=\"#x" + std::to_string(*slowest + 1) + "\">#" +
                std::to_string(*slowest + 1) + "</a>, " + std::to_string(slowestMs) + " ms. ";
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
    html += "<h2>Exchanges</h2>" + Legend() + kPatterns + "\n";
    for (std::size_t i = 0; i < page.exchanges.size(); ++i) {
        const PageExchange& p = page.exchanges[i];
        const ObservedExchange& e = p.exchange;
        const std::string why = WhatHappened(e);
        const std::string line = TestProgramLine(e);
        html += "<section class=\"ex" + std::string(Plain(p) ? "" : " odd") + "\" id=\"x" +
                std::to_string(i + 1) + "\"><h3><span class=\"badge\">" + Badge(p) + "</span>#" +
                std::to_string(i + 1) + " " + MarkupEscaped(p.clock) + " " +
                (p.label.empty() ? "" : MarkupEscaped(p.label) + ": ") + "<code>" +
                MarkupEscaped(Shown(e.command)) + "</code> &rarr; <b>" +
                MarkupEscaped(ResultsLabel(p)) + "</b></h3>";
        if (!line.empty()) {
            html += "<p class=\"line\">" + MarkupEscaped(line) + "</p>";
        }
        if (!why.empty()) {
            html += "<p class=\"why\">" + MarkupEscaped(why) + "</p>";
        }
        html += Drawing(layout, layout.rows[i], e) + "</section>\n";
    }
    return html + "</body></html>\n";
}

}  // namespace morvane::timeline
