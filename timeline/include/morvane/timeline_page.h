// SPDX-License-Identifier: MIT
// The timeline page: one self-contained HTML file (inline SVG and CSS, no script, no outside
// resource) with a row per exchange, drawn from the layout, and a summary at the top. Each row
// is drawn on its own, once, so that a long watch's page costs what its rows do. Pure logic:
// the caller writes the text to a file.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"

namespace morvane::timeline {

// One exchange of the page.
struct PageExchange {
    ObservedExchange exchange;
    std::string clock;                 // the time of day its command was written
    std::string label;                 // what was sent, for check-host ("Open"); "" otherwise
    std::optional<int> libraryResult;  // what the library returned, where it was a call's
    // The sentence on what went wrong where it is known apart from the exchange (a watch log's
    // own); otherwise the exchange's.
    std::optional<std::string> why;
};

// A rule's verdict, for check-host, with the exchanges (indices into the page's) that decided it.
struct PageRule {
    std::string name;
    std::string verdict;  // "PASS", "FAIL", "SKIP"
    std::string evidence;
    std::vector<std::size_t> exchanges;
};

// One exchange's row, drawn: its section of the page, and what the summary needs of it.
struct PageRow {
    std::size_t number = 0;     // the exchange's in its session, from 1
    std::optional<int> result;  // nothing: still under way
    long long tookMs = 0;       // from its command to the library's return
    bool inPart = false;
    std::string html;
};

PageRow DrawPageRow(const PageExchange& exchange, std::size_t number);

struct Page {
    std::string tool;         // "watch", "record" or "check-host"
    std::string directory;    // the exchange directory watched
    bool refreshing = false;  // while the tool runs: the page reloads itself every few seconds
    int refreshSeconds = 3;
    std::vector<PageExchange> exchanges;
    std::vector<PageRule> rules;  // check-host only
    std::vector<std::string> notes;
};

// The page of `page.exchanges`, numbered from 1.
std::string PageHtml(const Page& page);
// The page of rows drawn already, in place of `page.exchanges`.
std::string PageHtml(const Page& page, const std::deque<PageRow>& rows);

// morvanectl compare's page: an index of the changed pairs, then the pairs in order, each with
// both sides on one axis that fits the pair; runs of pairs that are the same are one line each,
// but for a few beside each changed pair (as a unified diff's context).
struct CompareRow {
    std::size_t number = 0;  // the pair's, from 1
    std::optional<PageExchange> a, b;
    std::vector<std::string> differences;

    bool Changed() const { return !a || !b || !differences.empty(); }
};

struct ComparePage {
    std::string nameA, nameB;
    std::string summary;
    std::size_t pairs = 0;         // in all
    std::size_t changed = 0;       // of them, those that differ
    std::vector<CompareRow> rows;  // the pairs drawn, in order (DrawnPairs)
};

// The same pairs drawn beside each changed one, on each side, and the most pairs a page draws.
inline constexpr std::size_t kContextPairs = 3;
inline constexpr std::size_t kMaxDrawnPairs = 5000;

// The indices of the pairs that the page draws, given which of them changed: each changed pair
// with its context, in order, up to kMaxDrawnPairs.
std::vector<std::size_t> DrawnPairs(const std::vector<bool>& changed);

std::string ComparePageHtml(const ComparePage& page);

}  // namespace morvane::timeline
