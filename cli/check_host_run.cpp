// morvanectl check-host: sends a short series of exchanges through the library, watches each
// closely from a thread of its own, and judges the host's rules.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>

#include "host_check.h"
#include "library_functions.h"
#include "morvane/directory_watch.h"
#include "standard_streams.h"
#include "subcommands.h"
#include "watch_commands.h"

namespace morvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long after the library's return the watch is given to see the exchange end.
constexpr std::chrono::milliseconds kSettle{1000};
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
        observer_.Observe(NowMs(), watch_.Take(), ended_);
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    ~Watcher() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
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
                    return ended_.back();
                }
                if (Clock::now() >= deadline) {
                    auto current = observer_.Finish();
                    return current
                               ? current
                               : (ended_.empty() ? std::nullopt
                                                 : std::optional<ObservedExchange>(ended_.back()));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    long long NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    }
    void Run() {
        while (!stop_) {
            const auto wake = watch_.Wait(20);
            const Snapshot now = watch_.Take();
            const std::lock_guard<std::mutex> lock(mutex_);
            observer_.Observe(NowMs(), now, ended_);
            if (wake == DirectoryWatch::Wake::Lost) {
                break;
            }
        }
    }

    const Clock::time_point start_ = Clock::now();
    DirectoryWatch watch_;
    std::mutex mutex_;
    ExchangeObserver observer_;
    std::vector<ObservedExchange> ended_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A private folder of scratch files for the file commands, removed at the end.
struct Scratch {
    std::filesystem::path dir;
    ~Scratch() {
        std::error_code ignored;
        if (!dir.empty()) {
            std::filesystem::remove_all(dir, ignored);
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

int Call(SentKind kind, const Scratch& scratch) {
    const LibraryFunctions& library = RealLibrary();
    switch (kind) {
        case SentKind::Open: return library.open();
        case SentKind::SwVersion: return library.getSWVersion();
        case SentKind::Close: return library.close();
        case SentKind::FileSave: return library.fileSave(scratch.Path("saved.lst").c_str());
        case SentKind::FileLoad: return library.fileLoad(scratch.Path("check.lst").c_str());
        case SentKind::FileAppend: return library.fileAppend(scratch.Path("check.lst").c_str());
        case SentKind::CsvImport:
            return library.fileCSVImport(scratch.Path("check.csv").c_str(), 12);
        case SentKind::XmlExport: return library.fileXMLExport(scratch.Path("export.xml").c_str());
        case SentKind::MissingLoad: return library.fileLoad(scratch.Path("missing.lst").c_str());
    }
    return 0;
}

std::string ListText(bool allowChanges) {
    std::string text = "Rules:\n";
    for (const HostRule& rule : kHostRules) {
        char name[32];
        std::snprintf(name, sizeof name, "  %-22s", rule.name);
        text += std::string(name) + rule.judges + "\n";
    }
    text += "Sent, in order:";
    for (const SentKind kind : ExchangesToSend(allowChanges)) {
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

}  // namespace

int RunCheckHost(const std::string& dir, const CheckOptions& options, std::ostream& out,
                 std::ostream& err) {
    if (options.list) {
        out << ListText(options.allowChanges);
        return kExitSuccess;
    }
    Scratch scratch;
    std::string error;
    if (options.allowChanges && !scratch.Make(error)) {
        err << "morvanectl: " << error << "\n";
        return kExitFailure;
    }
    Watcher watcher;
    if (!watcher.Start(dir, error)) {
        err << "morvanectl: " << error << "\n";
        return kExitFailure;
    }

    const auto timeout = std::chrono::duration<double>(options.timeoutSeconds);
    std::vector<SentExchange> sent;
    bool stuck = false;
    for (const SentKind kind : ExchangesToSend(options.allowChanges)) {
        SentExchange exchange{kind, LabelOf(kind), std::nullopt, std::nullopt};
        for (int sends = 1; !stuck; ++sends) {
            exchange.result.reset();
            exchange.seen.reset();
            watcher.Forget();
            auto call =
                std::async(std::launch::async, [kind, &scratch] { return Call(kind, scratch); });
            if (call.wait_for(timeout) == std::future_status::timeout) {
                stuck = true;  // the host holds the call: nothing more can be sent
                break;
            }
            exchange.result = call.get();
            exchange.seen = watcher.Take();
            if (!SeenOnlyInPart(exchange)) {
                break;
            }
            if (sends == kSendsWhileBlind) {
                err << "morvanectl: the watch fell behind during " << exchange.label
                    << " each time it was sent; what it saw of it may be incomplete\n";
                break;
            }
            err << "morvanectl: the watch fell behind during " << exchange.label
                << "; sending it again\n";
        }
        sent.push_back(exchange);
        if (stuck) {
            break;
        }
    }

    const auto verdicts = Judge(sent, options.allowChanges, options.rules,
                                static_cast<long long>(options.timeoutSeconds * 1000));
    out << (options.json ? JsonReport(verdicts, options.allowChanges)
                         : TextReport(verdicts, options.allowChanges));
    if (stuck) {
        err << "morvanectl: " << sent.back().label << " got no result within "
            << options.timeoutSeconds << " s; the host may still be at work on it\n";
    }
    int status = kExitSuccess;
    for (const Verdict& v : verdicts) {
        status = v.checked && !v.pass ? kExitFailure : status;
    }
    if (NoHostAnswered(sent)) {
        err << "morvanectl: no host answered in " << dir << "\n";
        status = kExitNoHost;
    }
    if (!options.junitFile.empty()) {
        std::ofstream junit(options.junitFile, std::ios::binary | std::ios::trunc);
        junit << JunitReport(verdicts);
        junit.close();
        if (!junit) {
            err << "morvanectl: cannot write " << options.junitFile << "\n";
            status = kExitFailure;
        }
    }
    if (stuck) {
        // The call cannot be interrupted: leave it, as a caller that gave up would.
        err.flush();
        std::_Exit(FinishOutput(status));
    }
    return status;
}

}  // namespace morvane::cli
