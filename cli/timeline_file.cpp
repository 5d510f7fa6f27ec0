// SPDX-License-Identifier: MIT
#include "timeline_file.h"

namespace morvane::cli {

// Keeps a bounded set of drawn rows and rewrites the whole page from them. Open claims the file
// and makes the page active; Add and Clear change only memory, and Write does nothing until then.
// Each Write also times itself, which sets when DueAt allows the next.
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

void TimelineFile::Add(const timeline::PageExchange& exchange) {
    if (rows_.size() == kMaxPageExchanges) {
        rows_.pop_front();
    }
    rows_.push_back(timeline::DrawPageRow(exchange, ++added_));
}

void TimelineFile::Clear() {
    rows_.clear();
    added_ = 0;
}

bool TimelineFile::Write(bool running, std::string& error) {
    if (!active_) {
        return true;
    }
    // A copy, so that the note below does not pile up in `page` from write to write.
    timeline::Page shown = page;
    shown.refreshing = running;
    // After 10003 exchanges 10000 rows remain, so the note says 3.
    if (const std::size_t leftOut = added_ - rows_.size(); leftOut > 0) {
        shown.notes.insert(shown.notes.begin(),
                           "The first " + std::to_string(leftOut) +
                               " exchanges are left out: a page holds the latest " +
                               std::to_string(kMaxPageExchanges) + ".");
    }
    const auto start = std::chrono::steady_clock::now();
    const bool written = file_.Replace(timeline::PageHtml(shown, rows_), error);
    lastEnd_ = std::chrono::steady_clock::now();
    lastTook_ = lastEnd_ - start;
    return written;
}

}  // namespace morvane::cli
