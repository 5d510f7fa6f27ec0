// SPDX-License-Identifier: MIT
#include "exchange_outputs.h"

#include <ostream>
#include <utility>

#include "background_page.h"
#include "morvane/exchange_json.h"
#include "morvane/exchange_text.h"
#include "report_file.h"
#include "standard_streams.h"
#include "timeline_file.h"

namespace morvane::cli {

namespace {

// One text or JSON line per exchange on stdout; a write error is told by FinishOutput.
class LinesOutput : public ExchangeOutput {
public:
    // The stream is kept as a reference and must outlive the outputs that OpenExchangeOutputs
    // returns.
    LinesOutput(std::ostream& out, bool json) : out_(out), json_(json) {}
    bool Begin(std::string&) override { return true; }
    void Tell(const ObservedExchange& e, const std::string& clock, bool, long long) override {
        // The JSON text gets its line end here, while the text of ExchangeLines is written as it
        // comes.
        out_ << (json_ ? ExchangeJson(e, clock) + "\n" : ExchangeLines(e, clock));
        FlushOutput();
        // Asked after the flush, since text still waiting in a buffer has not failed yet. Once
        // set, failed_ stays set, even if the stream's state is cleared later.
        failed_ = failed_ || !out_.good();
    }
    bool Failed(std::string& why) const override {
        why.clear();
        return failed_;
    }

private:
    std::ostream& out_;
    const bool json_;
    bool failed_ = false;
};

// The recording: a rule per exchange added as it ends (one record --new-episodes finds in the
// earlier recording kept as it was), one under way at the end only as a comment.
class RecordingOutput : public ExchangeOutput {
public:
    // `earlier` is moved in because Take changes it as exchanges are matched; `fallback` is either
    // empty or a rule with its line end.
    RecordingOutput(std::string path, std::string fallback, std::optional<EarlierRecording> earlier)
        : path_(std::move(path)), fallback_(std::move(fallback)), earlier_(std::move(earlier)) {}
    bool Claim(bool overwrite, const std::string& dir, std::string& error) {
        return file_.Claim(path_, overwrite, dir, error);
    }
    bool Begin(std::string& error) override {
        return file_.Start(hostsim::kRecordingHeader, fallback_, error);
    }
    // The first failure is final: why_ is never cleared, and later exchanges are ignored. The
    // recording thus stays an unbroken run from the first exchange, with no gap in the middle.
    void Tell(const ObservedExchange& e, const std::string&, bool whole, long long nowMs) override {
        if (!why_.empty()) {
            return;
        }
        // Take is called only for a whole exchange, so one still under way does not use up an
        // entry of the earlier recording.
        const auto kept = earlier_ && whole ? earlier_->Take(e.command) : std::nullopt;
        // Kept lines win over newly recorded ones, and an exchange that is not whole becomes a
        // comment. The added line end counts towards the size checked below.
        const std::string lines = (kept    ? *kept
                                   : whole ? RecordedExchange(e, nowMs)
                                           : UnfinishedComment(e, nowMs)) +
                                  "\n";
        // Checked before anything is appended, so an exchange goes in whole or not at all. With 10
        // bytes left, lines of 10 bytes still fit and lines of 11 end the recording, even if a
        // later exchange would be short enough.
        if (file_.size() + lines.size() > hostsim::kMaxScenarioBytes) {
            why_ = "the recording " + path_ + " is full: morvane-hostsim replays at most " +
                   std::to_string(hostsim::kMaxScenarioBytes) +
                   " bytes; it ends before this exchange";
            return;
        }
        // Each exchange adds its lines: what is written does not grow with the recording.
        std::string error;
        if (!file_.Append(lines, error)) {
            why_ = error;
        }
    }
    bool Failed(std::string& why) const override {
        why = why_;
        return !why_.empty();
    }
    // Agrees with the early return in Tell: after a failure there is nothing more this output
    // would take.
    bool TakesAfterAFailure() const override { return false; }

private:
    const std::string path_;
    const std::string fallback_;
    std::optional<EarlierRecording> earlier_;
    GrowingFile file_;
    std::string why_;
};

// The timeline page, drawn and written beside the looks; at the end it no longer reloads itself.
class PageOutput : public ExchangeOutput {
public:
    bool Open(const std::string& path, bool overwrite, const std::string& tool,
              const std::string& dir, std::string& error) {
        return page_.Open(path, overwrite, tool, dir, error);
    }
    bool Begin(std::string& error) override { return drawer_.Start(error); }
    void Tell(const ObservedExchange& e, const std::string& clock, bool, long long) override {
        drawer_.Add({e, clock, "", std::nullopt, std::nullopt});
    }
    // The drawer's message is the only sign of failure, so an empty one means that all is well so
    // far.
    bool Failed(std::string& why) const override {
        why = drawer_.Failure();
        return !why.empty();
    }
    bool End(std::string& error) override { return drawer_.Finish(error); }

private:
    TimelineFile page_;
    // Holds a reference to page_ and so must be declared after it: members are destroyed in
    // reverse order, and the drawer has to be gone before the page it writes.
    BackgroundPage drawer_{page_};
};

}  // namespace

// The order of the vector is lines, recording, page. `earlier` goes to the recording and is unused
// when no recordFile is given. When a file cannot be taken, the outputs opened before it are
// destroyed on return and the caller gets only `error`.
std::optional<std::vector<std::unique_ptr<ExchangeOutput>>> OpenExchangeOutputs(
    const std::string& dir, const WatchOptions& options, std::optional<EarlierRecording> earlier,
    std::ostream& out, std::string& error) {
    std::vector<std::unique_ptr<ExchangeOutput>> outputs;
    outputs.push_back(std::make_unique<LinesOutput>(out, options.json));
    const bool recording = !options.recordFile.empty();
    if (recording) {
        auto file = std::make_unique<RecordingOutput>(
            options.recordFile,
            options.fallback.empty() ? "" : FallbackRule(options.fallback) + "\n",
            std::move(earlier));
        if (!file->Claim(options.overwrite, dir, error)) {
            return std::nullopt;
        }
        outputs.push_back(std::move(file));
    }
    if (!options.htmlFile.empty()) {
        auto page = std::make_unique<PageOutput>();
        // The page is given the name of the command in use, which is "record" exactly when a
        // recording is written too.
        if (!page->Open(options.htmlFile, options.overwrite, recording ? "record" : "watch", dir,
                        error)) {
            return std::nullopt;
        }
        outputs.push_back(std::move(page));
    }
    return outputs;
}

}  // namespace morvane::cli
