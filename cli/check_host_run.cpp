// SPDX-License-Identifier: MIT
// morvanectl check-host: sends a short series of exchanges through the library, watches each
// closely from a thread of its own, and judges the host's rules.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>

#include "QorSLIMbusMorvane_IF.h"
#include "check_reports.h"
#include "client_commands.h"
#include "library_functions.h"
#include "morvane/command_table.h"
#include "morvane/command_text.h"
#include "morvane/directory_watch.h"
#include "morvane/host_check.h"
#include "morvane/library_trace.h"
#include "morvane/stop_request.h"
#include "own_trace.h"
#include "report_file.h"
#include "standard_streams.h"
#include "subcommands.h"
#include "watch_commands.h"

namespace morvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long after the library's return the watch is given to see the exchange end: as long as
// the observer keeps an exchange that the library gave up on open for a late status.
constexpr std::chrono::milliseconds kSettle{kLibraryWaitMs + kWatchMarginMs};
// How often one exchange is sent while the watch keeps falling behind (a loaded machine can
// starve its thread past a whole status file's life). Each exchange sent is one that does not
// change the host's script, or works on scratch files.
constexpr int kSendsWhileBlind = 3;

// The watching thread: every change in the directory goes through the observer.
class Watcher {
public:
    bool Start(const std::string& dir, std::string& error) {
        if (!watch_.Open(dir, error)) {
            return false;
        }
        last_ = watch_.Take();
        observer_.Observe(MsSince(last_, start_), last_, ended_);
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    ~Watcher() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long long NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    }
    long long SystemBehindMs() const { return systemStartMs_; }
    void Forget() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_.clear();
    }
    // The exchange the last call made, once the watch saw it end (or as far as it got).
    std::optional<ObservedExchange> Take() {
        const auto deadline = Clock::now() + kSettle;
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!ended_.empty() && !observer_.underWay()) {
                    return Ours();
                }
                if (Clock::now() >= deadline) {
                    if (auto current = observer_.Finish()) {
                        ended_.push_back(*current);
                    }
                    return Ours();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The exchange under way, as far as the watch has seen it, for a call that has not returned.
    std::optional<ObservedExchange> UnderWay() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return observer_.underWay() ? observer_.current() : Ours();
    }
    // A command text other than `ours` (or "" for none at all) seen since the last Forget: the
    // text, when another client wrote one.
    std::optional<std::string> Foreign(const std::string& ours) {
        const std::lock_guard<std::mutex> lock(mutex_);
        int mine = 0;
        std::vector<ObservedExchange> seen = ended_;
        if (observer_.underWay()) {
            seen.push_back(*observer_.current());
        }
        for (const ObservedExchange& e : seen) {
            if (e.command.empty()) {
                continue;  // the watch fell behind: nothing to tell by
            }
            if (e.command != ours || ++mine > 1) {
                return e.command;
            }
        }
        return std::nullopt;
    }
    // Waits until no busy file stands and nothing has changed for the library's whole wait and
    // the watch's margin, counted from `sinceMs` at the earliest, or until `deadline`. True when
    // the directory went quiet.
    bool WaitQuiet(long long sinceMs, Clock::time_point deadline) {
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!last_.busy.present &&
                    NowMs() - std::max(lastChangeMs_, sinceMs) > kLibraryWaitMs + kWatchMarginMs) {
                    return true;
                }
            }
            if (Clock::now() >= deadline || StopRequested()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    // The last exchange seen since Forget, or nothing.
    std::optional<ObservedExchange> Ours() const {
        return ended_.empty() ? std::nullopt : std::optional<ObservedExchange>(ended_.back());
    }
    static bool Differs(const FileView& a, const FileView& b) {
        return a.present != b.present || a.stamp != b.stamp || b.appeared;
    }
    void Run() {
        while (!stop_) {
            const auto wake = watch_.Wait(20);
            if (wake == DirectoryWatch::Wake::Stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // cuts no more waits
            }
            const Snapshot now = watch_.Take();
            const std::lock_guard<std::mutex> lock(mutex_);
            // When it was taken: the lock may have kept this thread waiting.
            const long long ms = MsSince(now, start_);
            if (Differs(last_.command, now.command) || Differs(last_.busy, now.busy) ||
                Differs(last_.status, now.status) || Differs(last_.reply, now.reply)) {
                lastChangeMs_ = ms;
            }
            last_ = now;
            observer_.Observe(ms, now, ended_);
            if (wake == DirectoryWatch::Wake::Lost) {
                break;
            }
        }
    }

    const Clock::time_point start_ = Clock::now();
    // The system clock's ms at the watch's 0, which puts the library's trace on its clock.
    const long long systemStartMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
    DirectoryWatch watch_;
    std::mutex mutex_;
    ExchangeObserver observer_;
    std::vector<ObservedExchange> ended_;
    Snapshot last_;
    long long lastChangeMs_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A private folder of scratch files for the file commands, removed at the end.
struct Scratch {
    std::filesystem::path dir;
    ~Scratch() { Remove(); }
    void Remove() {
        std::error_code ignored;
        if (!dir.empty()) {
            std::filesystem::remove_all(dir, ignored);
            dir.clear();
        }
    }
    bool Make(std::string& error) {
        std::random_device random;
        std::error_code failure;
        const auto base = std::filesystem::temp_directory_path(failure);
        for (int attempt = 0; attempt < 8 && !failure; ++attempt) {
            const auto candidate = base / ("morvane-check-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, failure)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, failure);
                dir = candidate;
                std::ofstream(dir / "check.lst") << "0,REPORT_PRESENT,01 02\n18,CHANGE_VALUE,08\n";
                std::ofstream(dir / "check.csv") << "message,payload\nREQUEST_VALUE,00 04\n";
                return true;
            }
        }
        error = "cannot make a scratch folder: " + (failure ? failure.message() : "name taken");
        return false;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

// One call as check-host makes it: the library function, its arguments, and the command text
// the library writes for it.
struct Call {
    SentCommand kind;
    std::string path;  // for the file commands
    int address = 0;   // for the CSV import

    static Call Of(SentCommand kind, const Scratch& scratch) {
        if (kind.missingFile) {
            return {kind, scratch.Path("missing.lst"), 0};
        }
        switch (kind.id) {
            case CommandId::FileSave: return {kind, scratch.Path("saved.lst"), 0};
            case CommandId::FileLoad:
            case CommandId::FileAppend: return {kind, scratch.Path("check.lst"), 0};
            case CommandId::FileCSVImport: return {kind, scratch.Path("check.csv"), 12};
            case CommandId::FileXMLExport: return {kind, scratch.Path("export.xml"), 0};
            default: return {kind, {}, 0};
        }
    }
    CommandId Id() const { return kind.id; }
    // As the library writes it (its paths are check-host's own, which always fit).
    std::string Text() const { return CommandText(Id(), path, address).value_or(""); }
    bool WritesAFile() const {
        return kind == SentCommand{CommandId::FileSave} ||
               kind == SentCommand{CommandId::FileXMLExport};
    }
    // Through the client's row of its command, as every client calls the library.
    int Run() const {
        const ClientCommandRow* row = RowOfCommandNumber(CommandNumber(kind.id));
        return row != nullptr ? row->call(RealLibrary(), path.c_str(), address)
                              : QOR_MORVANE_INVALID_VALUE;
    }
};

// The call on a thread of its own that nothing ever waits for: a host that holds it keeps only
// that thread, never check-host's report.
std::future<int> Launch(const Call& call) {
    std::packaged_task<int()> task([call] { return call.Run(); });
    std::future<int> result = task.get_future();
    std::thread(std::move(task)).detach();
    return result;
}

// The library's trace line of the call just made with `text`, if it wrote one.
std::optional<TracedCall> OwnLine(const OwnTrace& trace, const std::string& text,
                                  std::ostream& err) {
    if (!trace.active()) {
        return std::nullopt;
    }
    std::string error;
    const auto calls = trace.Calls(error);
    if (!calls) {
        err << "morvanectl: cannot read the library's trace: " << error << "\n";
        return std::nullopt;
    }
    for (auto call = calls->rbegin(); call != calls->rend(); ++call) {
        if (call->command == text) {
            return *call;
        }
    }
    return std::nullopt;
}

std::string ListText(bool allowChanges) {
    std::string text = "Rules:\n";
    for (const HostRule& rule : kHostRules) {
        char name[32];
        std::snprintf(name, sizeof name, "  %-22s", rule.name);
        text += std::string(name) + RuleText(rule) + "\n";
    }
    text += "SentCommand, in order:";
    for (const SentCommand kind : ExchangesToSend(allowChanges)) {
        text += " " + LabelOf(kind) + ",";
    }
    text.back() = '\n';
    if (!allowChanges) {
        text +=
            "(with --allow-changes also FileSave, FileLoad, FileAppend, CSV import and "
            "FileXMLExport on scratch files, and a FileLoad of a missing file)\n";
    }
    return text;
}

// What sending takes: the watch, the library's own account of each call, the scratch files.
struct Sender {
    Watcher& watcher;
    OwnTrace& trace;
    const Scratch& scratch;
    double timeoutSeconds;  // --timeout's, for each call and each wait for a late answer
    std::ostream& err;
    Clock::duration timeout() const {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(timeoutSeconds));
    }
};

// After an exchange the library gave up on, the directory is let go quiet before the next, so
// that a late answer does not pass for the next one's; false when sending stops.
bool LetTheLateAnswerCome(const Sender& s, CheckRun& run, SentExchange& exchange) {
    const std::string& before = run.sent.back().label;
    const std::string ourText = Call::Of(run.sent.back().kind, s.scratch).Text();
    s.watcher.Forget();
    const long long from = s.watcher.NowMs();
    // A late host gets as long again as the library gave it, from when the library gave up.
    const bool quiet =
        s.watcher.WaitQuiet(run.sent.back().returnedMs.value_or(from), Clock::now() + s.timeout());
    if (const auto other = s.watcher.Foreign(ourText)) {
        run.notes.push_back("another client wrote \"" + *other + "\" after " + before +
                            "; stopped sending, and no rule judges it");
        run.foreign = true;
        return false;
    }
    if (StopRequested()) {
        run.stopped = true;
        return false;
    }
    if (quiet) {
        run.notes.push_back(before + " was not answered in time: waited " +
                            std::to_string(s.watcher.NowMs() - from) +
                            " ms for the directory to go quiet before " + exchange.label);
    } else {
        exchange.answerNotJudged = "may carry the late answer of " + before;
        run.notes.push_back("the directory did not go quiet within --timeout after " + before +
                            ": " + exchange.label +
                            "'s result is not judged, as it may be that late answer");
    }
    return true;
}

// Makes the call and takes what the watch saw of it, sending it again while the watch fell
// behind, up to kSendsWhileBlind times.
void Send(const Sender& s, const Call& call, CheckRun& run, SentExchange& exchange) {
    for (int sends = 1;; ++sends) {
        exchange.result.reset();
        exchange.seen.reset();
        s.watcher.Forget();
        s.trace.Mark();
        std::future<int> result = Launch(call);
        const auto deadline = Clock::now() + s.timeout();
        while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready &&
               !(run.stuck = Clock::now() >= deadline) && !(run.stopped = StopRequested())) {
        }
        if (run.stuck || run.stopped) {
            exchange.seen = s.watcher.UnderWay();  // what the host has shown of it so far
            return;
        }
        exchange.result = result.get();
        exchange.returnedMs = s.watcher.NowMs();
        exchange.seen = s.watcher.Take();
        exchange.traced = OwnLine(s.trace, call.Text(), s.err);
        if (const auto other = s.watcher.Foreign(call.Text())) {
            exchange.mixed = true;
            run.foreign = true;
            run.notes.push_back("another client wrote \"" + *other + "\" during " + exchange.label +
                                "; stopped sending, and no rule judges it");
            return;
        }
        if (!SeenOnlyInPart(exchange)) {
            return;
        }
        if (sends == kSendsWhileBlind) {
            s.err << "morvanectl: the watch fell behind during " << exchange.label
                  << " each time it was sent; what it saw of it may be incomplete\n";
            return;
        }
        s.err << "morvanectl: the watch fell behind during " << exchange.label
              << "; sending it again\n";
    }
}

// Sends each exchange in turn, drawing the page after each, until one ends the check.
CheckRun SendAll(const Sender& s, bool allowChanges, OutputSet<CheckReport>& reports) {
    CheckRun run;
    for (const SentCommand kind : ExchangesToSend(allowChanges)) {
        const Call call = Call::Of(kind, s.scratch);
        SentExchange exchange;
        exchange.kind = kind;
        exchange.label = LabelOf(kind);
        if (!run.sent.empty() && UnansweredInTime(run.sent.back()) &&
            !LetTheLateAnswerCome(s, run, exchange)) {
            break;
        }
        Send(s, call, run, exchange);
        if (call.WritesAFile() && exchange.result && *exchange.result >= 0) {
            std::error_code ignored;
            exchange.fileWritten = std::filesystem::is_regular_file(call.path, ignored);
        }
        // What the library did is its own account, where it gave one, not the readings of what
        // the watch saw.
        if (exchange.traced && exchange.seen) {
            exchange.seen->library = RunOfTracedCall(*exchange.traced, s.watcher.SystemBehindMs());
            exchange.seen->callerResult = exchange.traced->result;
        }
        run.sent.push_back(exchange);
        reports.Tell([&run](CheckReport& report) { report.Progress(run); });
        if (run.stuck || run.stopped || run.foreign) {
            break;
        }
    }
    if (run.stuck) {
        run.notes.push_back(run.sent.back().label +
                            " was still under way when --timeout ended the check after " +
                            FormatSeconds(s.timeoutSeconds) + ": " + ShownSoFar(run.sent.back()) +
                            "; the host may still be at work on it");
    } else if (run.stopped) {
        run.notes.push_back("stopped by a stop request during " +
                            (run.sent.empty() ? std::string("the wait") : run.sent.back().label) +
                            "; the exchanges after it were not sent");
    }
    return run;
}

// The exit status, the weightiest of what the check found, each told on stderr: a rule failed,
// no host answered, another client, --timeout, a stop request.
int ExitStatusOf(const CheckRun& run, const std::vector<Verdict>& verdicts, const std::string& dir,
                 double timeoutSeconds, std::ostream& err) {
    int status = kExitSuccess;
    for (const Verdict& v : verdicts) {
        status = v.outcome() == Outcome::Fail ? kExitFailure : status;
    }
    if (NoHostAnswered(run.sent) && !run.stopped && !run.foreign) {
        err << "morvanectl: no host answered in " << dir << "\n";
        status = kExitNoHost;
    }
    if (run.foreign) {
        err << "morvanectl: another client used " << dir << " during the check; its result "
            << "covers only the exchanges before that\n";
        status = kExitCannotWatch;
    }
    if (run.stuck) {
        err << "morvanectl: " << run.sent.back().label << " got no result within "
            << FormatSeconds(timeoutSeconds) << "; the host may still be at work on it\n";
        status = kExitTimeout;
    }
    return run.stopped ? kExitStopped : status;
}

}  // namespace

int RunCheckHost(const std::string& dir, const CheckOptions& options, std::ostream& out,
                 std::ostream& err) {
    if (options.list) {
        out << ListText(options.allowChanges);
        return kExitSuccess;
    }
    CatchStopRequests();
    // The library's own account of each call: what it returned, and what each of its looks saw.
    OwnTrace trace;
    if (!trace.active()) {
        err << "morvanectl: the library's trace is off (" << trace.why()
            << "): the checks rest on what the watch saw alone\n";
    }
    Scratch scratch;
    std::string error;
    if (options.allowChanges && !scratch.Make(error)) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    auto opened = OpenCheckReports(dir, options, out, error);
    if (!opened) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    OutputSet<CheckReport> reports(std::move(*opened), err);
    Watcher watcher;
    if (!watcher.Start(dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitCannotWatch;
    }
    const Sender sender{watcher, trace, scratch, options.timeoutSeconds, err};
    const CheckRun run = SendAll(sender, options.allowChanges, reports);
    const auto verdicts = Judge(run.sent, options.allowChanges, options.rules);
    reports.Tell([&](CheckReport& report) { report.Tell(run, verdicts); });
    int status = ExitStatusOf(run, verdicts, dir, options.timeoutSeconds, err);
    if (!reports.End() || reports.failed()) {
        status = kExitWriteError;
    }
    if (run.stuck || run.stopped) {
        // The call cannot be interrupted: leave it, as a caller that gave up would.
        scratch.Remove();
        trace.Remove();
        err.flush();
        std::_Exit(FinishOutput(status));
    }
    return status;
}

}  // namespace morvane::cli
