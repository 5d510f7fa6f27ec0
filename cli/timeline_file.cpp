// SPDX-License-Identifier: MIT
#include "timeline_file.h"

namespace morvane::cli {

bool TimelineFile::Open(const std::string& path, bool overwrite, const std::string& tool,
                        const std::string& dir, std::string& error) {
    if (!file_.Claim(path, overwrite, dir, error)) {
        return false;
    }
    page.tool = tool;
    page.directory = dir;
    active_ = true;
    return true;
}

void TimelineFile::Add(timeline::PageExchange exchange) {
    if (page.exchanges.size() == kMaxPageExchanges) {
        page.exchanges.erase(page.exchanges.begin());
        ++leftOut_;
    }
    page.exchanges.push_back(std::move(exchange));
    pending_ = true;
}

bool TimelineFile::Due() const {
    return std::chrono::steady_clock::now() - lastEnd_ >= 20 * lastTook_;
}

bool TimelineFile::Write(bool running, std::string& error) {
    if (!active_) {
        return true;
    }
    timeline::Page shown = page;
    shown.refreshing = running;
    if (leftOut_ > 0) {
        shown.notes.insert(shown.notes.begin(),
                           "The first " + std::to_string(leftOut_) +
                               " exchanges are left out: a page holds the latest " +
                               std::to_string(kMaxPageExchanges) + ".");
    }
    const auto start = std::chrono::steady_clock::now();
    const bool written = file_.Replace(timeline::PageHtml(shown), error);
    lastEnd_ = std::chrono::steady_clock::now();
    lastTook_ = lastEnd_ - start;
    pending_ = false;
    return written;
}

}  // namespace morvane::cli
