// SPDX-License-Identifier: MIT
// Measures recordings at a day's scale: the bytes morvanectl record writes per exchange early in
// a session and 10,000 exchanges into it, and the stand-in host's start on a recording of
// 10,000 and of 200,000 rules (about 64 MiB), against its start on no scenario. The exchanges
// are made by hand in the directory: the 200 measured as the library and a quick host make
// them (400 ms each), the 9,800 between them faster than the watch sees, so that the file grows
// by 10,000 exchanges in two minutes. Run with `make bench`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_process.h"
#include "morvane/constants.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bytes a process has passed to write(), from /proc.
long long WrittenBytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("wchar:", 0) == 0) {
            return std::stoll(line.substr(6));
        }
    }
    return -1;
}

std::string CommandOf(int i) {
    char text[96];
    std::snprintf(text, sizeof text, "FileLoad,004,C:\\mva\\Scripts\\session\\%06d.lst", i);
    return text;
}

void WriteWhole(const fs::path& path, const std::string& text) {
    const fs::path part = path.string() + ".part";
    std::ofstream(part) << text;
    fs::rename(part, path);
}

// The end of a file, for seeing whether a rule has been written.
std::string Tail(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<long long>(in.tellg());
    in.seekg(std::max(0LL, size - 4096));
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// morvanectl record on the directory, and the exchanges made there by hand.
class Recorder {
public:
    Recorder(const fs::path& dir, const fs::path& file) : dir_(dir), file_(file) {
        record_ = std::make_unique<morvane::test::ChildProcess>(
            std::vector<std::string>{MORVANECTL, "record", file.string()});
        if (!record_->waitForLine("watching", std::chrono::seconds(10))) {
            std::printf("  record did not start\n");
        }
    }
    ~Recorder() { record_->terminate(); }

    // One exchange as the library and a quick host make it: the command, its status at once,
    // and the library's removal after its second look (the first saw the status, the second
    // that no busy file stood); then the watch's line on it.
    bool Exchange(int i) {
        const std::string command = CommandOf(i);
        const auto written = Clock::now();
        std::ofstream(dir_ / morvane::kCommandFileName) << command;
        WriteWhole(dir_ / morvane::kStatusFileName, "4\nloaded\n");
        std::this_thread::sleep_until(written + 2 * morvane::kPollInterval +
                                      std::chrono::milliseconds(5));
        fs::remove(dir_ / morvane::kStatusFileName);
        fs::remove(dir_ / morvane::kCommandFileName);
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            const auto line = record_->readLine(std::chrono::seconds(1));
            if (line && line->find(command) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // An exchange that comes and goes between two looks of the watch, which records it as one
    // comment line: the file grows by an exchange in a few ms rather than 200.
    void Unseen(int i) {
        const auto size = fs::file_size(file_);
        std::ofstream(dir_ / morvane::kCommandFileName) << CommandOf(i);
        WriteWhole(dir_ / morvane::kStatusFileName, "4\nloaded\n");
        fs::remove(dir_ / morvane::kStatusFileName);
        fs::remove(dir_ / morvane::kCommandFileName);
        const auto until = Clock::now() + std::chrono::milliseconds(50);
        while (fs::file_size(file_) == size && Clock::now() < until) {
            // Its lines are read as they come: a full pipe would stop it.
            while (record_->readLine(std::chrono::milliseconds(2))) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // What record has written to the file so far, once its rule for exchange `i` is there (else
    // once the file has stood still for a while): its writes less the lines it has told.
    long long WrittenToFile(int i, bool ruleOf) {
        const std::string rule = "exact=" + CommandOf(i) + " times=1";
        const auto until = Clock::now() + std::chrono::seconds(10);
        auto size = fs::file_size(file_);
        auto still = Clock::now();
        while (Clock::now() < until) {
            if (ruleOf ? Tail(file_).find(rule) != std::string::npos
                       : Clock::now() - still > std::chrono::milliseconds(300)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fs::file_size(file_) != size) {
                size = fs::file_size(file_);
                still = Clock::now();
            }
        }
        while (record_->readLine(std::chrono::milliseconds(20))) {
        }
        long long told = 0;
        for (const auto& line : record_->lines()) {
            told += static_cast<long long>(line.size()) + 1;
        }
        return WrittenBytes(record_->pid()) - told;
    }
    long long InPart() const {
        return std::count_if(
            record_->lines().begin(), record_->lines().end(),
            [](const std::string& l) { return l.find("seen only in part") != std::string::npos; });
    }

private:
    fs::path dir_;
    fs::path file_;
    std::unique_ptr<morvane::test::ChildProcess> record_;
};

void RecordBytes(const fs::path& dir, const fs::path& work) {
    constexpr int kExchanges = 10000;
    constexpr int kWindow = 100;  // exchanges measured, at the start and at the end
    const fs::path file = work / "session.txt";
    Recorder recorder(dir, file);
    const auto window = [&](int first) -> double {
        // Before the first, the header; before the last window, the comments of the unseen.
        const long long before = recorder.WrittenToFile(first - 1, false);
        for (int i = first; i < first + kWindow; ++i) {
            if (!recorder.Exchange(i)) {
                std::printf("  exchange %d was not told\n", i);
                return 0;
            }
        }
        return static_cast<double>(recorder.WrittenToFile(first + kWindow - 1, true) - before) /
               kWindow;
    };
    const double early = window(0);
    for (int i = kWindow; i < kExchanges - kWindow; ++i) {
        recorder.Unseen(i);
    }
    const double late = window(kExchanges - kWindow);
    std::printf(
        "record: bytes written per exchange, exchanges 1-%d: %.1f; %d-%d: %.1f "
        "(%.2f x); the file %.2f MB (exchanges %d-%d made too fast to be seen but "
        "counted, a comment each)\n",
        kWindow, early, kExchanges - kWindow + 1, kExchanges, late, late / early,
        static_cast<double>(fs::file_size(file)) / 1e6, kWindow + 1, kExchanges - kWindow);
}

// A recording of `rules` exchanges of long paths (about 330 bytes a rule, so that 200,000 fill
// most of the 64 MiB a scenario may hold), as record writes it.
fs::path MakeRecording(const fs::path& work, int rules) {
    const fs::path file = work / ("day-" + std::to_string(rules) + ".txt");
    std::ofstream out(file, std::ios::binary);
    out << "# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
           "# Replay: morvane-hostsim --scenario THIS_FILE, strictly: a call it holds no rule "
           "for fails (--lenient lets the host model answer it).\n";
    const std::string folder =
        "C:\\mva\\Scripts\\integration%20bench\\nightly%20regression%20suite\\"
        "SLIMbus%20controller%20scripts\\vendor%20A\\release%202026-11\\"
        "audio%20codec%20bring-up\\clock%20gear%20and%20subframe%20mode%20checks\\";
    char line[512];
    for (int i = 0; i < rules; ++i) {
        if (i % 10 == 9) {
            out << "# The host wrote its status 300 ms after the command, and removed its busy "
                   "file 20 ms later.\n";
        }
        std::snprintf(line, sizeof line,
                      "FileLoad exact=FileLoad,004,%sscript%%20number%%20%07d%%20of%%20the%%20day"
                      ".lst times=1 delay-ms=%d linger-ms=%d result=%d\n",
                      folder.c_str(), i, 200 + i % 700, i % 40, i % 5000);
        out << line;
    }
    return file;
}

struct Start {
    double seconds = 1e9;  // from starting the stand-in to its serving, the best of three
    long peakKb = 0;
};

Start StartOf(const fs::path& dir, const fs::path& work, const fs::path& scenario) {
    Start best;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        std::vector<std::string> args;
        if (!scenario.empty()) {
            args = {"--scenario", scenario.string()};
        }
        morvane::test::StandInHost host(HOSTSIM, dir.string(), (work / "drives").string(), args);
        best.seconds =
            std::min(best.seconds, std::chrono::duration<double>(Clock::now() - start).count());
        best.peakKb = morvane::test::PeakResidentKb(host.process().pid());
    }
    return best;
}

// morvanectl compare of a recording with itself: its reading and an alignment with nothing to
// find.
double CompareSeconds(const fs::path& file) {
    const auto start = Clock::now();
    const auto result =
        morvane::test::RunCommand({MORVANECTL, "compare", file.string(), file.string()});
    if (result.status != 0) {
        std::printf("  compare ended with status %d: %s\n", result.status, result.err.c_str());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void StandInStart(const fs::path& dir, const fs::path& work) {
    const Start floor = StartOf(dir, work, {});
    std::printf("stand-in start, no scenario: %.3f s, peak RSS %.1f MB\n", floor.seconds,
                static_cast<double>(floor.peakKb) / 1024);
    double perRule10k = 0;
    for (const int rules : {10000, 200000}) {
        const fs::path file = MakeRecording(work, rules);
        const Start start = StartOf(dir, work, file);
        const double perRule = (start.seconds - floor.seconds) / rules * 1e6;
        if (rules == 10000) {
            perRule10k = perRule;
        }
        char ratio[64] = "";
        if (rules != 10000) {
            std::snprintf(ratio, sizeof ratio, " (%.2f x that of 10000)", perRule / perRule10k);
        }
        std::printf(
            "stand-in start, %d rules (%.1f MiB): %.3f s, %.2f us a rule beyond the "
            "start on none%s, peak RSS %.1f MB; compare of it with itself %.3f s\n",
            rules, static_cast<double>(fs::file_size(file)) / (1 << 20), start.seconds, perRule,
            ratio, static_cast<double>(start.peakKb) / 1024, CompareSeconds(file));
        fs::remove(file);
    }
}

}  // namespace

// With "record" or "start", only that half.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const fs::path dir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);
    morvane::test::TempDir work;
    if (only != "start") {
        RecordBytes(dir, work.path());
    }
    if (only != "record") {
        StandInStart(dir, work.path());
    }
    return 0;
}
