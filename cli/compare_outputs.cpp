// SPDX-License-Identifier: MIT
#include "compare_outputs.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "morvane/exchange_dir.h"
#include "morvane/stop_request.h"
#include "morvane/timeline_page.h"
#include "morvane/visible_text.h"
#include "report_file.h"
#include "standard_streams.h"

namespace morvane::cli {

namespace {

// The page draws only the changed pairs and their context: only those are copied.
timeline::ComparePage PageOf(const Session& a, const Session& b,
                             const std::vector<ComparedPair>& pairs) {
    timeline::ComparePage page;
    page.nameA = a.name;
    page.nameB = b.name;
    page.summary = CompareSummary(a, b, pairs);
    page.pairs = pairs.size();
    std::vector<bool> changed;
    changed.reserve(pairs.size());
    for (const ComparedPair& pair : pairs) {
        changed.push_back(!pair.a || !pair.b || !pair.differences.empty());
        page.changed += changed.back() ? 1 : 0;
    }
    const auto side =
        [](const Session& s,
           const std::optional<std::size_t>& index) -> std::optional<timeline::PageExchange> {
        if (!index) {
            return std::nullopt;
        }
        const SessionExchange& e = s.exchanges[*index];
        timeline::PageExchange shown{e.seen, "line " + std::to_string(e.line), "", e.result, e.why};
        ObservedExchange& seen = shown.exchange;
        if (!e.result) {
            // The session says the library's run had not ended: the page says no result.
            seen.library.ending = LibraryEnding::Unfinished;
        }
        // A session tells when the host's files went, not the library's own removals: once it
        // has read the status, the library removes it and the command. And it ends where the
        // library's run does, or with the last file seen, not when a run over it could still
        // have ended.
        if (seen.library.ending == LibraryEnding::Read) {
            const long long end = seen.library.endMs;
            seen.statusGoneMs = seen.statusGoneMs.value_or(end);
            seen.commandGoneMs = seen.commandGoneMs.value_or(end);
        }
        long long last = seen.commandMs + std::max(0LL, seen.library.endMs - seen.commandMs);
        for (const auto& ms : {seen.busyMs, seen.busyGoneMs, seen.statusMs, seen.statusGoneMs,
                               seen.commandGoneMs, seen.replyMs, seen.replyGoneMs}) {
            last = std::max(last, ms.value_or(last));
        }
        seen.seenUntilMs = last;
        return shown;
    };
    for (const std::size_t i : timeline::DrawnPairs(changed)) {
        timeline::CompareRow row;
        row.number = i + 1;
        row.a = side(a, pairs[i].a);
        row.b = side(b, pairs[i].b);
        row.differences = pairs[i].differences;
        page.rows.push_back(std::move(row));
    }
    return page;
}

// The text or the JSON lines on stdout; a write error is told by FinishOutput.
class LinesOutput : public CompareOutput {
public:
    LinesOutput(std::ostream& out, bool json) : out_(out), json_(json) {}
    void Tell(const Session& a, const Session& b, const std::vector<ComparedPair>& pairs) override {
        out_ << (json_ ? CompareJson(a, b, pairs) : CompareText(a, b, pairs));
        FlushOutput();
    }

private:
    std::ostream& out_;
    const bool json_;
};

// The page, written whole once: a comparison printed before it stands when it cannot be.
class PageOutput : public CompareOutput {
public:
    bool Claim(const CompareOutputOptions& options, std::string& error) {
        for (const std::string& file : options.sessionFiles) {
            if (SameFile(options.htmlFile, file)) {
                error = VisibleText("will not write the page onto a session it compares: --html " +
                                    options.htmlFile + " is " + file);
                return false;
            }
        }
        if (!page_.Claim(options.htmlFile, options.overwrite, FixedExchangeDir(), error)) {
            error = VisibleText(error);
            return false;
        }
        EndAtStopRequests();  // a stop while the page is written takes it away
        return true;
    }
    void Tell(const Session& a, const Session& b, const std::vector<ComparedPair>& pairs) override {
        std::string error;
        if (!page_.Replace(timeline::ComparePageHtml(PageOf(a, b, pairs)), error)) {
            why_ = VisibleText(error + "; the comparison above stands");
        }
    }
    bool Failed(std::string& why) const override {
        why = why_;
        return !why_.empty();
    }

private:
    WholeFile page_;
    std::string why_;
};

}  // namespace

std::optional<std::vector<std::unique_ptr<CompareOutput>>> OpenCompareOutputs(
    const CompareOutputOptions& options, std::ostream& out, std::string& error) {
    std::vector<std::unique_ptr<CompareOutput>> outputs;
    outputs.push_back(std::make_unique<LinesOutput>(out, options.json));
    if (!options.htmlFile.empty()) {
        auto page = std::make_unique<PageOutput>();
        if (!page->Claim(options, error)) {
            return std::nullopt;
        }
        outputs.push_back(std::move(page));
    }
    return outputs;
}

}  // namespace morvane::cli
