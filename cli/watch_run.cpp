// SPDX-License-Identifier: MIT
// morvanectl watch and record: every exchange in the directory as it happens, from any client.
#include <chrono>
#include <ctime>
#include <ostream>

#include "morvane/caller_truth.h"
#include "morvane/directory_watch.h"
#include "morvane/exchange_text.h"
#include "morvane/recording.h"
#include "morvane/stop_request.h"
#include "own_trace.h"
#include "report_file.h"
#include "standard_streams.h"
#include "subcommands.h"
#include "timeline_file.h"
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

}  // namespace

int RunWatch(const std::string& dir, const WatchOptions& options, std::ostream& out,
             std::ostream& err) {
    const bool recording = !options.recordFile.empty();
    std::string error;
    if (recording && !options.fallback.empty()) {
        if (const std::string why = FallbackError(options.fallback); !why.empty()) {
            err << "morvanectl: --fallback \"" << hostsim::Printable(options.fallback)
                << "\" would not replay: " << why << "\n";
            return kExitUsage;
        }
    }
    GrowingFile file;
    if (recording && !file.Claim(options.recordFile, options.overwrite, dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    TimelineFile page;
    if (!options.htmlFile.empty() && !page.Open(options.htmlFile, options.overwrite,
                                                recording ? "record" : "watch", dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    CatchStopRequests();
    DirectoryWatch watch;
    if (!watch.Open(dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    const std::string fallback =
        options.fallback.empty() ? "" : FallbackRule(options.fallback) + "\n";
    if (recording && !file.Start(hostsim::kRecordingHeader, fallback, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitWriteError;
    }

    const auto start = Clock::now();
    const auto nowMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    ExchangeObserver observer;
    std::string commandClock;  // the time of day when the exchange under way began
    int status = kExitSuccess;
    const auto save = [&](const std::string& lines) {
        if (!recording || status != kExitSuccess) {
            return;
        }
        if (file.size() + lines.size() > hostsim::kMaxScenarioBytes) {
            err << "morvanectl: the recording " << options.recordFile << " is full: "
                << "morvane-hostsim replays at most " << hostsim::kMaxScenarioBytes
                << " bytes; it ends before this exchange\n";
            status = kExitWriteError;
            return;
        }
        // Each exchange adds its lines: what is written does not grow with the recording.
        if (!file.Append(lines, error)) {
            err << "morvanectl: " << error << "\n";
            status = kExitWriteError;
        }
    };
    const auto draw = [&](bool running) {
        if (status == kExitSuccess && !page.Write(running, error)) {
            err << "morvanectl: " << error << "\n";
            status = kExitWriteError;
        }
    };
    const auto tell = [&](const ObservedExchange& e) {
        out << (options.json ? ExchangeJson(e, commandClock) + "\n"
                             : ExchangeLines(e, commandClock));
        FlushOutput();
        if (!out.good()) {
            status = kExitWriteError;  // told by FinishOutput, with its reason
            return;
        }
        save(RecordedExchange(e, nowMs()) + "\n");
        if (page.active()) {
            page.Add({e, commandClock, "", std::nullopt});
            if (page.Due()) {
                draw(true);
            }
        }
    };
    // With the callers' trace, each exchange waits for its call's line, to be told from it.
    std::optional<TraceFollower> traceFile;
    if (!options.traceFile.empty()) {
        traceFile.emplace(options.traceFile);
    }
    CallerTruth truth;
    bool traceFailed = false;
    const auto followTrace = [&] {
        if (!traceFile || traceFailed) {
            return;
        }
        std::string why;
        if (auto calls = traceFile->Read(why)) {
            truth.AddCalls(std::move(*calls));
        } else {
            err << "morvanectl: --trace: " << why << "; the exchanges from here on are told "
                << "from what the watch saw alone\n";
            traceFailed = true;
        }
    };
    const auto tellReady = [&](bool finishing) {
        followTrace();
        for (const ObservedExchange& e : truth.Ready(nowMs(), finishing || !traceFile)) {
            tell(e);
            commandClock = TimeOfDay();  // a command that ended the last began the next
        }
    };
    std::vector<ObservedExchange> ended;
    // Each snapshot is put when it was taken: a busy machine may run this thread much later.
    const Snapshot first = watch.Take();
    observer.Observe(MsSince(first, start), first, ended);  // what stands there already
    draw(true);
    // Said once the watch has its first look: any exchange after this line is seen.
    err << "morvanectl: watching " << dir
        << (recording ? ", recording to " + options.recordFile : std::string()) << "; Ctrl+C ends"
        << std::endl;
    while (!StopRequested() && status == kExitSuccess) {
        const DirectoryWatch::Wake wake = watch.Wait(kQuietWaitMs);
        if (wake == DirectoryWatch::Wake::Lost || wake == DirectoryWatch::Wake::Failed) {
            err << "morvanectl: the exchange directory " << dir
                << " was removed or moved; stopping\n";
            status = kExitCannotWatch;
            break;
        }
        const bool wasUnderWay = observer.underWay();
        const Snapshot now = watch.Take();
        observer.Observe(MsSince(now, start), now, ended);
        if (!wasUnderWay && observer.underWay() && ended.empty()) {
            commandClock = TimeOfDay();
        }
        for (ObservedExchange& e : ended) {
            truth.AddEnded(std::move(e), nowMs());
        }
        ended.clear();
        tellReady(false);
        if (page.pending() && page.Due()) {
            draw(true);  // an exchange whose page was put off while the last write was recent
        }
    }
    tellReady(true);
    if (auto last = observer.Finish()) {
        followTrace();
        truth.AddEnded(*last, nowMs());
        const std::vector<ObservedExchange> told = truth.Ready(nowMs(), true);
        last = told.back();
        // One the library had finished is recorded whole; how one under way ends was not seen:
        // shown as far as it got, recorded only as a comment.
        out << (options.json ? ExchangeJson(*last, commandClock) + "\n"
                             : ExchangeLines(*last, commandClock));
        FlushOutput();
        save((last->Finished() ? RecordedExchange(*last, nowMs())
                               : UnfinishedComment(*last, nowMs())) +
             "\n");
        if (page.active()) {
            page.Add({*last, commandClock, "", std::nullopt});
        }
    }
    draw(false);  // ended: the page no longer reloads itself
    return status;
}

}  // namespace morvane::cli
