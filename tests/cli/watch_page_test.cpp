// SPDX-License-Identifier: MIT
// watch --html on a loaded machine: the page is drawn and written beside the watch's looks,
// never between them, so a watch writing a large page sees what a plain watch sees.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "exchange_fixture.h"
#include "morvanectl_run.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvane::test::ChildProcess;
using morvane::test::kDir;
using std::chrono::milliseconds;

const fs::path kCommand = kDir / "__MV_cmd.txt";

// Every core kept busy for the test's length, and stopped with it; at the lowest priority, so
// that a watch that asks for the processor gets it: one that does not look because it writes
// its page between two looks is blind however idle the processor it would have had.
class Load {
public:
    Load()
        : stress_({"/usr/bin/nice", "-n", "19", STRESS_NG, "--cpu",
                   std::to_string(std::max(1u, std::thread::hardware_concurrency())), "--timeout",
                   "180s", "--quiet"}) {}
    ~Load() { stress_.terminate(); }

private:
    ChildProcess stress_;
};

// A watch whose JSON lines go to `out`, once it watches.
std::unique_ptr<ChildProcess> Watch(const fs::path& out, const std::vector<std::string>& page) {
    std::vector<std::string> args = {
        "/bin/sh", "-c",    "out=$1; shift; exec \"$@\" >\"$out\"", "sh", out.string(), MORVANECTL,
        "watch",   "--json"};
    args.insert(args.end(), page.begin(), page.end());
    auto child = std::make_unique<ChildProcess>(args);
    EXPECT_TRUE(child->waitForLine("watching", std::chrono::seconds(20)));
    return child;
}

std::vector<std::string> Commands(const fs::path& out) {
    std::ifstream in(out);
    std::vector<std::string> commands;
    const std::regex command(R"re("command":"([^"]*)")re");
    for (std::string line; std::getline(in, line);) {
        std::smatch found;
        if (std::regex_search(line, found, command)) {
            commands.push_back(found[1]);
        }
    }
    return commands;
}

// A watch's lines as they grow: each look reads only what was added since the last, so that a
// wait may look often at a file of megabytes.
class Followed {
public:
    explicit Followed(fs::path path) : path_(std::move(path)) {}
    std::size_t lines() {
        Read();
        return lines_;
    }
    std::string last() {
        Read();
        return last_;
    }

private:
    void Read() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        std::string added((std::istreambuf_iterator<char>(in)), {});
        const std::size_t end = added.rfind('\n');
        if (end == std::string::npos) {
            return;  // no whole line added
        }
        added.resize(end + 1);
        read_ += added.size();
        lines_ += static_cast<std::size_t>(std::count(added.begin(), added.end(), '\n'));
        const std::size_t begin = added.rfind('\n', end - 1);
        last_ = added.substr(begin == std::string::npos ? 0 : begin + 1);
    }

    const fs::path path_;
    std::size_t read_ = 0;
    std::size_t lines_ = 0;
    std::string last_;
};

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

class WatchPage : public morvane::test::ExchangeDirTest {
protected:
    WatchPage() : ExchangeDirTest(kDir) {}
    morvane::test::TempDir work;
};

// Thousands of exchanges made by hand fill a page; then, on a machine whose every core stress-ng
// keeps busy, each of a run of exchanges, its command file standing a fifth of a second, is
// seen alike by a plain watch and by one that writes that page all along. A page written
// between two looks would hide whole commands from the second.
TEST_F(WatchPage, APageBeingWrittenHoldsUpNoLook) {
    const fs::path plainOut = work.path() / "plain.jsonl";
    const fs::path pagedOut = work.path() / "paged.jsonl";
    const fs::path page = work.path() / "page.html";
    auto plain = Watch(plainOut, {});
    auto paged = Watch(pagedOut, {"--html", page.string()});

    Followed plainLines(plainOut), pagedLines(pagedOut);
    const auto told = [&] { return std::min(plainLines.lines(), pagedLines.lines()); };

    // Rows with long commands, made as fast as the watches take them.
    const std::string padding(450, 'x');
    constexpr int kFill = 10000;
    for (int k = 0; k < kFill; ++k) {
        Write(kCommand, "FileLoad,004,C:/fill/" + padding + std::to_string(k) + ".lst");
        fs::remove(kCommand);
        if (k % 200 == 199) {
            // Only a pace: a watch may miss a command this short-lived.
            morvane::test::WaitFor([&] { return told() + 400 >= static_cast<std::size_t>(k); });
        }
    }
    // Both watches have taken the whole fill before the probes start: a watch still reading a
    // backlog of events finds a probe's command file already gone, page or no page. Taken is
    // when neither adds a line for a second, the fill's last exchange ended by the first probe.
    {
        std::pair<std::size_t, std::size_t> seen{plainLines.lines(), pagedLines.lines()};
        auto still = Clock::now();
        morvane::test::WaitFor(
            [&] {
                const std::pair<std::size_t, std::size_t> now{plainLines.lines(),
                                                              pagedLines.lines()};
                if (now != seen) {
                    seen = now;
                    still = Clock::now();
                }
                return Clock::now() - still >= std::chrono::seconds(1);
            },
            std::chrono::seconds(120));
    }
    const Load load;
    constexpr int kProbes = 150;
    for (int k = 0; k < kProbes; ++k) {
        Write(kCommand, "FileLoad,004,C:/probe/" + std::to_string(k) + ".lst");
        std::this_thread::sleep_for(milliseconds(100));
        fs::remove(kCommand);
        std::this_thread::sleep_for(milliseconds(30));
    }
    Write(kCommand, "Close,002");  // ends the last probe's exchange in both
    const std::string lastProbe = "/probe/" + std::to_string(kProbes - 1) + ".lst";
    morvane::test::WaitFor([&] {
        return plainLines.last().find(lastProbe) != std::string::npos &&
               pagedLines.last().find(lastProbe) != std::string::npos;
    });
    for (ChildProcess* watch : {plain.get(), paged.get()}) {
        kill(watch->pid(), SIGINT);
        EXPECT_EQ(watch->waitExit(std::chrono::seconds(30)), 0);
    }
    const auto probes = [](const fs::path& out) {
        std::set<std::string> seen;
        for (const std::string& command : Commands(out)) {
            if (command.find("/probe/") != std::string::npos) {
                seen.insert(command);
            }
        }
        return seen;
    };
    const std::set<std::string> byPlain = probes(plainOut), byPaged = probes(pagedOut);
    const auto missing = [](const std::set<std::string>& from, const std::set<std::string>& in) {
        std::string missed;
        for (const std::string& command : from) {
            missed += in.count(command) == 0 ? " " + command : "";
        }
        return missed;
    };
    EXPECT_EQ(byPaged, byPlain) << "seen by the plain watch alone:" << missing(byPlain, byPaged)
                                << "\nseen by the watch writing its page alone:"
                                << missing(byPaged, byPlain);
    EXPECT_GE(byPlain.size(), static_cast<std::size_t>(kProbes) * 9 / 10)
        << "the plain watch itself missed the exchanges";
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GT(html.size(), 1'000'000u) << "the page stayed too small to take its time";
    EXPECT_NE(html.find("C:/probe/" + std::to_string(kProbes - 1) + ".lst"), std::string::npos)
        << "the ended page lacks the last exchange";
}

}  // namespace
