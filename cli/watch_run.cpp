// morvanectl watch and record: every exchange in the directory as it happens, from any client.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>

#include "exchange_text.h"
#include "morvane/directory_watch.h"
#include "morvane/stop_request.h"
#include "recording.h"
#include "standard_streams.h"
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

// Replaces `path` as a whole: written beside it under a name no one can foresee, then renamed
// over it, so that a reader, or a stop at any moment, finds the old file or the new one.
bool WriteWhole(const std::filesystem::path& path, const std::string& text, std::string& error) {
    std::random_device random;
    std::filesystem::path temporary = path;
    temporary += ".partial-" + std::to_string(random());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code failure;
    std::filesystem::rename(temporary, path, failure);
    if (failure) {
        std::filesystem::remove(temporary, failure);
        error = "cannot replace " + path.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

int RunWatch(const std::string& dir, const WatchOptions& options, std::ostream& out,
             std::ostream& err) {
    CatchStopRequests();
    DirectoryWatch watch;
    std::string error;
    if (!watch.Open(dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitFailure;
    }
    const bool recording = !options.recordFile.empty();
    std::string recorded = kRecordingHeader;
    const std::string fallback = options.fallback.empty() ? "" : "* " + options.fallback + "\n";
    if (recording && !WriteWhole(options.recordFile, recorded + fallback, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitFailure;
    }

    const auto start = Clock::now();
    const auto nowMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    ExchangeObserver observer;
    std::string commandClock;  // the time of day when the exchange under way began
    int status = kExitSuccess;
    const auto tell = [&](const ObservedExchange& e) {
        out << (options.json ? ExchangeJson(e, commandClock) + "\n"
                             : ExchangeLines(e, commandClock));
        FlushOutput();
        if (recording) {
            recorded += RecordedRule(e, nowMs()) + "\n";
            if (!WriteWhole(options.recordFile, recorded + fallback, error)) {
                err << "morvanectl: " << error << "\n";
                status = kExitFailure;
            }
        }
    };
    std::vector<ObservedExchange> ended;
    observer.Observe(nowMs(), watch.Take(), ended);  // what stands there already
    // Said once the watch has its first look: any exchange after this line is seen.
    err << "morvanectl: watching " << dir
        << (recording ? ", recording to " + options.recordFile : std::string()) << "; Ctrl+C ends"
        << std::endl;
    while (!StopRequested() && status == kExitSuccess) {
        const DirectoryWatch::Wake wake = watch.Wait(kQuietWaitMs);
        if (wake == DirectoryWatch::Wake::Lost || wake == DirectoryWatch::Wake::Failed) {
            err << "morvanectl: the exchange directory " << dir
                << " was removed or moved; stopping\n";
            status = kExitFailure;
            break;
        }
        const bool wasUnderWay = observer.underWay();
        observer.Observe(nowMs(), watch.Take(), ended);
        if (!wasUnderWay && observer.underWay() && ended.empty()) {
            commandClock = TimeOfDay();
        }
        for (const ObservedExchange& e : ended) {
            tell(e);
            commandClock = TimeOfDay();  // a command that ended the last began the next
        }
        ended.clear();
    }
    if (const auto last = observer.Finish()) {
        tell(*last);
    }
    return status;
}

}  // namespace morvane::cli
