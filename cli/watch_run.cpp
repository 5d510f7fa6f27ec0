// SPDX-License-Identifier: MIT
// morvanectl watch and record: every exchange in the directory as it happens, from any client.
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "exchange_outputs.h"
#include "morvane/caller_truth.h"
#include "morvane/directory_watch.h"
#include "morvane/recording.h"
#include "morvane/regular_file.h"
#include "morvane/stop_request.h"
#include "own_trace.h"
#include "subcommands.h"
#include "watch_commands.h"

namespace morvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait lasts when nothing changes: the observer's timeouts are judged this often.
constexpr int kQuietWaitMs = 100;

std::string TimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char text[32] = "??:??:??";
    if (const std::tm* local = std::localtime(&seconds)) {  // one thread calls it
        std::strftime(text, sizeof text, "%H:%M:%S", local);
    }
    char withMillis[40];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis));
    return withMillis;
}

// The recording record --new-episodes adds to, parsed; nothing, with the reason, when there is
// none or it cannot be read as one.
std::optional<hostsim::ScenarioParse> ReadEarlierRecording(const std::string& path,
                                                           std::string& error) {
    RegularFile file(path, RegularFile::Links::DoNotFollow);
    if (!file.present()) {
        error = "--new-episodes adds to the recording " + path +
                ", and there is none: record without --new-episodes to make it";
        return std::nullopt;
    }
    if (!file.open() || file.size() > hostsim::kMaxScenarioBytes) {
        error =
            "cannot read the recording " + path + ": " +
            (file.special() ? "it is not a regular file"
             : file.open()  ? "larger than " + std::to_string(hostsim::kMaxScenarioBytes) + " bytes"
                            : "it cannot be opened");
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(file.size()) + 1, '\0');
    const long long got = file.ReadUpTo(text.data(), text.size(), false);
    if (got < 0 || static_cast<std::size_t>(got) > hostsim::kMaxScenarioBytes) {
        error = "cannot read the recording " + path +
                (got < 0 ? ": a read failed" : ": it grew past the limit");
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    hostsim::ScenarioParse parsed = hostsim::ParseScenario(text);
    if (!parsed.error.empty()) {
        error = path + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error;
        return std::nullopt;
    }
    if (!parsed.recording) {
        error = path + " is no recording of morvanectl record (its first line is not \"" +
                std::string(hostsim::kRecordingHeader).substr(0, 32) + "...\")";
        return std::nullopt;
    }
    return parsed;
}

// What record takes before it writes anything: the earlier recording --new-episodes adds to,
// read whole before the file is written again, and the fallback, which must replay. Nothing,
// with `error`, when either cannot be taken.
bool PrepareRecording(WatchOptions& options, std::optional<EarlierRecording>& earlier,
                      std::string& error) {
    if (options.recordFile.empty()) {
        return true;
    }
    if (options.newEpisodes) {
        auto read = ReadEarlierRecording(options.recordFile, error);
        if (!read) {
            return false;
        }
        earlier.emplace(std::move(*read));
        if (options.fallback.empty()) {
            options.fallback = earlier->fallback();
        }
        options.overwrite = true;
    }
    if (!options.fallback.empty()) {
        if (const std::string why = FallbackError(options.fallback); !why.empty()) {
            error = "--fallback \"" + hostsim::Printable(options.fallback) +
                    "\" would not replay: " + why;
            return false;
        }
    }
    return true;
}

// The callers' library trace, followed as it grows: each exchange waits for its call's line, to
// be told from it. With no trace, or once it cannot be read, the exchanges are told from what
// the watch saw alone.
class FollowedTrace {
public:
    FollowedTrace(const std::string& path, std::ostream& err) : err_(err) {
        if (!path.empty()) {
            file_.emplace(path);
        }
    }
    // The exchanges ready to be told: all of them when `finishing`.
    std::vector<ObservedExchange> Ready(long long nowMs, bool finishing) {
        Follow();
        return truth_.Ready(nowMs, finishing || !file_);
    }
    void AddEnded(ObservedExchange exchange, long long nowMs) {
        truth_.AddEnded(std::move(exchange), nowMs);
    }
    void Follow() {
        if (!file_ || failed_) {
            return;
        }
        std::string why;
        if (auto calls = file_->Read(why)) {
            truth_.AddCalls(std::move(*calls));
        } else {
            err_ << "morvanectl: --trace: " << why << "; the exchanges from here on are told "
                 << "from what the watch saw alone\n";
            failed_ = true;
        }
    }

private:
    std::ostream& err_;
    std::optional<TraceFollower> file_;
    CallerTruth truth_;
    bool failed_ = false;
};

// One watch of the directory: its looks, the exchanges they make (told from the callers' trace
// where it is followed), and the outputs each exchange is told to. An output that fails ends the
// watch, told once.
class Watching {
public:
    Watching(DirectoryWatch& watch, std::vector<std::unique_ptr<ExchangeOutput>> outputs,
             const std::string& traceFile, std::ostream& err)
        : watch_(watch), outputs_(std::move(outputs), err), truth_(traceFile, err), err_(err) {}

    // The first look, at what stands there already (its time of day is not known), then each
    // output begins; false, with `error`, when one cannot.
    bool Begin(std::string& error) {
        Look(true);
        bool begun = true;
        outputs_.Tell([&](ExchangeOutput& output) { begun = begun && output.Begin(error); });
        return begun;
    }
    // Looks until a stop request, an output that fails, or the directory is lost.
    void Run(const std::string& dir) {
        while (!StopRequested() && status_ == kExitSuccess) {
            const DirectoryWatch::Wake wake = watch_.Wait(kQuietWaitMs);
            if (wake == DirectoryWatch::Wake::Lost || wake == DirectoryWatch::Wake::Failed) {
                err_ << "morvanectl: the exchange directory " << dir
                     << " was removed or moved; stopping\n";
                status_ = kExitCannotWatch;
                return;
            }
            Look(false);
            TellReady(false);
            if (outputs_.Check()) {
                status_ = kExitWriteError;
            }
        }
    }
    // Tells what is left, the exchange under way as far as it got, and ends each output; the
    // exit status.
    int Finish() {
        if (status_ == kExitSuccess) {
            // One last look, for what came since the last: a stop right after a call must not
            // cut the exchange whose removals are already there.
            Look(false);
        }
        TellReady(true);
        if (auto last = observer_.Finish()) {
            truth_.Follow();
            truth_.AddEnded(*last, NowMs());
            const std::vector<ObservedExchange> told = truth_.Ready(NowMs(), true);
            // One the library had finished is recorded whole; how one under way ends was not
            // seen: shown as far as it got, recorded only as a comment.
            Tell(told.back(), told.back().Finished());
        }
        // Ended: the page no longer reloads itself (unless it could not be written at all).
        if (!outputs_.End(status_ == kExitSuccess) && status_ == kExitSuccess) {
            status_ = kExitWriteError;
        }
        return status_;
    }

private:
    long long NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    }
    void Look(bool first) {
        // Each snapshot is put when it was taken: a busy machine may run this thread much later.
        const bool wasUnderWay = observer_.underWay();
        const Snapshot now = watch_.Take();
        std::vector<ObservedExchange> ended;
        observer_.Observe(MsSince(now, start_), now, ended);
        if (!first && !wasUnderWay && observer_.underWay() && ended.empty()) {
            commandClock_ = TimeOfDay();
        }
        for (ObservedExchange& e : ended) {
            truth_.AddEnded(std::move(e), NowMs());
        }
    }
    void TellReady(bool finishing) {
        for (const ObservedExchange& e : truth_.Ready(NowMs(), finishing)) {
            Tell(e, true);
            commandClock_ = TimeOfDay();  // a command that ended the last began the next
        }
    }
    // To each output in turn: once the watch lost anything, not to one that must have no gap.
    void Tell(const ObservedExchange& e, bool whole) {
        if (outputs_.Tell(
                [&](ExchangeOutput& output) { output.Tell(e, commandClock_, whole, NowMs()); },
                status_ != kExitSuccess)) {
            status_ = kExitWriteError;
        }
    }

    DirectoryWatch& watch_;
    OutputSet<ExchangeOutput> outputs_;
    FollowedTrace truth_;
    std::ostream& err_;
    const Clock::time_point start_ = Clock::now();
    ExchangeObserver observer_;
    std::string commandClock_;  // the time of day when the exchange under way began
    int status_ = kExitSuccess;
};

}  // namespace

int RunWatch(const std::string& dir, const WatchOptions& givenOptions, std::ostream& out,
             std::ostream& err) {
    WatchOptions options = givenOptions;
    std::string error;
    std::optional<EarlierRecording> earlier;
    if (!PrepareRecording(options, earlier, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitUsage;
    }
    auto outputs = OpenExchangeOutputs(dir, options, std::move(earlier), out, error);
    if (!outputs) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    CatchStopRequests();
    DirectoryWatch watch;
    if (!watch.Open(dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    Watching watching(watch, std::move(*outputs), options.traceFile, err);
    if (!watching.Begin(error)) {
        err << "morvanectl: " << error << "\n";
        return kExitWriteError;
    }
    // Said once the watch has its first look: any exchange after this line is seen.
    err << "morvanectl: watching " << dir
        << (options.recordFile.empty() ? std::string() : ", recording to " + options.recordFile)
        << "; Ctrl+C ends" << std::endl;
    watching.Run(dir);
    return watching.Finish();
}

}  // namespace morvane::cli
