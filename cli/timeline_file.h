// SPDX-License-Identifier: MIT
// The --html page of watch, record and check-host: replaced whole after every exchange, so that
// a browser showing it sees the exchanges so far. Each exchange's row is drawn once, when it is
// added; a write puts the rows together under a summary of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

#include "morvane/timeline_page.h"
#include "report_file.h"

namespace morvane::cli {

// The most exchanges a page holds: a longer watch keeps the latest.
inline constexpr std::size_t kMaxPageExchanges = 10000;

// What a page being drawn takes: each exchange's row, and a write of the whole when it is due.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void Add(const timeline::PageExchange& exchange) = 0;
    virtual bool Write(bool running, std::string& error) = 0;
    virtual std::chrono::steady_clock::time_point DueAt() const = 0;
};

class TimelineFile : public PageSink {
public:
    // Takes `path` (a regular file there is replaced only with `overwrite`, anything else
    // refused, as is a file of the exchange directory `dir`). False, with `error`, when it
    // cannot be written.
    bool Open(const std::string& path, bool overwrite, const std::string& tool,
              const std::string& dir, std::string& error);
    bool active() const { return active_; }
    // Draws the exchange's row, numbered after the rows added before it.
    void Add(const timeline::PageExchange& exchange) override;
    // Forgets every row, for a page drawn anew from its first exchange.
    void Clear();
    // Writes the page: `running` makes it reload itself.
    bool Write(bool running, std::string& error) override;
    // When writing keeps the page's share of the time small: a large page is written at most
    // once in twenty times as long as it takes.
    std::chrono::steady_clock::time_point DueAt() const override {
        return lastEnd_ + 20 * lastTook_;
    }

    timeline::Page page;  // its head: the rules and notes; its rows are drawn by Add

private:
    WholeFile file_;
    bool active_ = false;
    std::deque<timeline::PageRow> rows_;
    std::size_t added_ = 0;
    std::chrono::steady_clock::time_point lastEnd_{};
    std::chrono::steady_clock::duration lastTook_{};
};

}  // namespace morvane::cli
