// SPDX-License-Identifier: MIT
// The --html page of watch, record and check-host: replaced whole after every exchange, so that
// a browser showing it sees the exchanges so far.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "morvane/timeline_page.h"
#include "report_file.h"

namespace morvane::cli {

// The most exchanges a page holds: a longer watch keeps the latest.
inline constexpr std::size_t kMaxPageExchanges = 10000;

class TimelineFile {
public:
    // Takes `path` (a regular file there is replaced only with `overwrite`, anything else
    // refused, as is a file of the exchange directory `dir`). False, with `error`, when it
    // cannot be written.
    bool Open(const std::string& path, bool overwrite, const std::string& tool,
              const std::string& dir, std::string& error);
    bool active() const { return active_; }
    void Add(timeline::PageExchange exchange);
    // Writes the page: `running` makes it reload itself.
    bool Write(bool running, std::string& error);
    // An exchange added since the page was last written.
    bool pending() const { return pending_; }
    // Whether writing now keeps the page's share of the time small: a large page is written
    // at most once in twenty times as long as it takes, so that the watch keeps up.
    bool Due() const;

    timeline::Page page;

private:
    WholeFile file_;
    bool active_ = false;
    std::size_t leftOut_ = 0;
    bool pending_ = false;
    std::chrono::steady_clock::time_point lastEnd_{};
    std::chrono::steady_clock::duration lastTook_{};
};

}  // namespace morvane::cli
