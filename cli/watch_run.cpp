// SPDX-License-Identifier: MIT
// morvanectl watch and record: every exchange in the directory as it happens, from any client.
#include <chrono>
#include <ctime>
#include <optional>
#include <ostream>
#include <utility>

#include "background_page.h"
#include "morvane/caller_truth.h"
#include "morvane/directory_watch.h"
#include "morvane/exchange_json.h"
#include "morvane/exchange_text.h"
#include "morvane/recording.h"
#include "morvane/regular_file.h"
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

}  // namespace

int RunWatch(const std::string& dir, const WatchOptions& givenOptions, std::ostream& out,
             std::ostream& err) {
    WatchOptions options = givenOptions;
    const bool recording = !options.recordFile.empty();
    std::string error;
    std::optional<EarlierRecording> earlier;
    if (recording && options.newEpisodes) {
        // Read whole before the file is written again.
        auto read = ReadEarlierRecording(options.recordFile, error);
        if (!read) {
            err << "morvanectl: " << error << "\n";
            return kExitUsage;
        }
        earlier.emplace(std::move(*read));
        if (options.fallback.empty()) {
            options.fallback = earlier->fallback();
        }
        options.overwrite = true;
    }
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
    BackgroundPage drawer(page);  // draws and writes the page beside the looks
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
    const auto tell = [&](const ObservedExchange& e) {
        out << (options.json ? ExchangeJson(e, commandClock) + "\n"
                             : ExchangeLines(e, commandClock));
        FlushOutput();
        if (!out.good()) {
            status = kExitWriteError;  // told by FinishOutput, with its reason
            return;
        }
        const auto kept = earlier ? earlier->Take(e.command) : std::nullopt;
        save((kept ? *kept : RecordedExchange(e, nowMs())) + "\n");
        if (page.active()) {
            drawer.Add({e, commandClock, "", std::nullopt, std::nullopt});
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
    if (page.active() && !drawer.Start(error)) {
        err << "morvanectl: " << error << "\n";
        return kExitWriteError;
    }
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
        if (page.active() && status == kExitSuccess) {
            if (const std::string failure = drawer.Failure(); !failure.empty()) {
                err << "morvanectl: " << failure << "\n";
                status = kExitWriteError;
            }
        }
    }
    if (status == kExitSuccess) {
        // One last look, for what came since the last: a stop right after a call must not cut
        // the exchange whose removals are already there.
        const Snapshot now = watch.Take();
        observer.Observe(MsSince(now, start), now, ended);
        for (ObservedExchange& e : ended) {
            truth.AddEnded(std::move(e), nowMs());
        }
        ended.clear();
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
        const auto kept = earlier && last->Finished() ? earlier->Take(last->command) : std::nullopt;
        save((kept               ? *kept
              : last->Finished() ? RecordedExchange(*last, nowMs())
                                 : UnfinishedComment(*last, nowMs())) +
             "\n");
        if (page.active()) {
            drawer.Add({*last, commandClock, "", std::nullopt, std::nullopt});
        }
    }
    // Ended: the page no longer reloads itself (unless it could not be written at all).
    if (page.active() && !drawer.Finish(error) && status == kExitSuccess) {
        err << "morvanectl: " << error << "\n";
        status = kExitWriteError;
    }
    return status;
}

}  // namespace morvane::cli
