// SPDX-License-Identifier: MIT
#include "check_reports.h"

#include <optional>
#include <ostream>
#include <utility>

#include "report_file.h"
#include "timeline_file.h"

namespace morvane::cli {

namespace {

// The text or the JSON report on stdout; a write error is told by FinishOutput.
class LinesReport : public CheckReport {
public:
    // Both arguments are kept as references, so the stream and the options given to
    // OpenCheckReports must outlive the reports it returns.
    LinesReport(std::ostream& out, const CheckOptions& options) : out_(out), options_(options) {}
    void Tell(const CheckRun& run, const std::vector<Verdict>& verdicts) override {
        out_ << (options_.json ? JsonReport(verdicts, options_.allowChanges, run.notes)
                               : TextReport(verdicts, options_.allowChanges, run.notes));
    }

private:
    std::ostream& out_;
    const CheckOptions& options_;
};

// The JUnit file, written whole once the verdicts are known.
class JunitFileReport : public CheckReport {
public:
    bool Claim(const std::string& path, bool overwrite, const std::string& dir,
               std::string& error) {
        return file_.Claim(path, overwrite, dir, error);
    }
    void Tell(const CheckRun& run, const std::vector<Verdict>& verdicts) override {
        xml_ = JunitReport(verdicts, run.notes);
    }
    // Tell only builds the text, so there is no failure to report before End writes it; End's own
    // result and `error` carry that one.
    bool Failed(std::string& why) const override {
        why.clear();
        return false;
    }
    // An empty xml_ means Tell never ran: End then succeeds without calling Replace.
    bool End(std::string& error) override { return !xml_ || file_.Replace(*xml_, error); }

private:
    WholeFile file_;
    std::optional<std::string> xml_;
};

// The page: every exchange sent is a row, in the order sent, drawn anew after each; at the end
// with the verdicts, and it no longer reloads itself.
class PageReport : public CheckReport {
public:
    bool Open(const std::string& path, bool overwrite, const std::string& dir, std::string& error) {
        return page_.Open(path, overwrite, "check-host", dir, error);
    }
    void Progress(const CheckRun& run) override { Draw(run, nullptr); }
    void Tell(const CheckRun& run, const std::vector<Verdict>& verdicts) override {
        Draw(run, &verdicts);
    }
    bool Failed(std::string& why) const override {
        why = why_;
        return failed_;
    }

private:
    // Builds the rows again from run.sent on each call, so whatever changed in `run` since the
    // last draw is shown as it now stands. A null `verdicts` means the check has not judged yet.
    void Draw(const CheckRun& run, const std::vector<Verdict>* verdicts) {
        page_.Clear();
        for (const SentExchange& s : run.sent) {
            // An exchange with nothing observed still gets a row, filled from a default
            // ObservedExchange, so the rows keep step with the numbers the rules link to.
            page_.Add(timeline::PageExchange{s.seen.value_or(ObservedExchange{}), "", s.label,
                                             s.result, std::nullopt});
        }
        page_.page.notes = run.notes;
        // page_ lives on from one draw to the next, so the rules are emptied before they are
        // filled again.
        page_.page.rules.clear();
        if (verdicts != nullptr) {
            for (const Verdict& v : *verdicts) {
                page_.page.rules.push_back(
                    {v.rule, NamesOf(v.outcome()).word, v.evidence, v.decidedBy});
            }
        }
        // The newest write decides: a draw that succeeds resets failed_ after an earlier one
        // failed. The first argument is true until the verdicts are in, which keeps the page
        // reloading.
        failed_ = !page_.Write(verdicts == nullptr, why_);
    }

    TimelineFile page_;
    bool failed_ = false;
    std::string why_;
};

}  // namespace

std::optional<std::vector<std::unique_ptr<CheckReport>>> OpenCheckReports(
    const std::string& dir, const CheckOptions& options, std::ostream& out, std::string& error) {
    std::vector<std::unique_ptr<CheckReport>> reports;
    if (!options.htmlFile.empty()) {
        auto page = std::make_unique<PageReport>();
        if (!page->Open(options.htmlFile, options.overwrite, dir, error)) {
            return std::nullopt;
        }
        reports.push_back(std::move(page));
    }
    reports.push_back(std::make_unique<LinesReport>(out, options));
    if (!options.junitFile.empty()) {
        auto junit = std::make_unique<JunitFileReport>();
        // A refusal here also drops the reports already in the vector, the page among them: the
        // caller gets every report asked for or none.
        if (!junit->Claim(options.junitFile, options.overwrite, dir, error)) {
            return std::nullopt;
        }
        reports.push_back(std::move(junit));
    }
    return reports;
}

}  // namespace morvane::cli
