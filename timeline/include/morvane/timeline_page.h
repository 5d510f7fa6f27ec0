// SPDX-License-Identifier: MIT
// The timeline page: one self-contained HTML file (inline SVG and CSS, no script, no outside
// resource) with a row per exchange, drawn from the layout, and a summary at the top. Pure
// logic: the caller writes the text to a file.
#pragma once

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
};

// A rule's verdict, for check-host, with the exchanges (indices into the page's) that decided it.
struct PageRule {
    std::string name;
    std::string verdict;  // "PASS", "FAIL", "SKIP"
    std::string evidence;
    std::vector<std::size_t> exchanges;
};

struct Page {
    std::string tool;         // "watch", "record" or "check-host"
    std::string directory;    // the exchange directory watched
    bool refreshing = false;  // while the tool runs: the page reloads itself every few seconds
    int refreshSeconds = 3;
    std::vector<PageExchange> exchanges;
    std::vector<PageRule> rules;  // check-host only
    std::vector<std::string> notes;
};

std::string PageHtml(const Page& page);

// morvanectl compare's page: the two sessions' timelines side by side on one scale, a row per
// pair (or per exchange of one side alone), the changed rows marked.
struct CompareRow {
    std::optional<PageExchange> a, b;
    std::vector<std::string> differences;
};

struct ComparePage {
    std::string nameA, nameB;
    std::string summary;
    std::vector<CompareRow> rows;
};

std::string ComparePageHtml(const ComparePage& page);

}  // namespace morvane::timeline
