// SPDX-License-Identifier: MIT
#include "timeline_file.h"

namespace morvane::cli {

bool TimelineFile::Open(const std::string& path, const std::string& tool, const std::string& dir,
                        std::string& error) {
    if (!file_.Claim(path, true, error)) {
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
    return file_.Replace(timeline::PageHtml(shown), error);
}

}  // namespace morvane::cli
