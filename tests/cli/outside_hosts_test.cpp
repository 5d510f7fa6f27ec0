// SPDX-License-Identifier: MIT
// Hosts written here, outside the project's stand-in, each breaking the exchange in its own way:
// what watch --json says of each call is what the call returned, and record's file, replayed by
// a fresh stand-in, gives each call its result again at about the same time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_process.h"
#include "exchange_fixture.h"
#include "morvanectl_run.h"
#include "param_name.h"
#include "stand_in_host.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvane::test::ChildProcess;
using morvane::test::CommandResult;
using morvane::test::Ctl;
using morvane::test::kDir;
using morvane::test::TimedCtl;
using std::chrono::milliseconds;

const fs::path kBusy = kDir / "__MV_busy.txt";
const fs::path kStatus = kDir / "__MV_status.txt";

// What the host writes for a command: a version for GetSWVersion, 0 for the rest.
std::string AnswerFor(const std::string& command) {
    return command.rfind("GetSWVersion", 0) == 0 ? "66051\n" : "0\n";
}

void WriteWhole(const fs::path& path, const std::string& text) {
    const fs::path part = path.string() + ".part";
    std::ofstream(part) << text;
    fs::rename(part, path);
}

void Remove(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// How a host answers one command, on its own thread; `scratch` is a folder of its own.
using Behaviour = std::function<void(const std::string& command, const fs::path& scratch)>;

// A host that picks up each new command file and answers it by `behaviour`.
class OutsideHost {
public:
    OutsideHost(Behaviour behaviour, fs::path scratch)
        : behaviour_(std::move(behaviour)),
          scratch_(std::move(scratch)),
          thread_([this] { Serve(); }) {}
    ~OutsideHost() {
        stop_ = true;
        thread_.join();
    }

private:
    void Serve() {
        std::string last;
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!stop_ && Clock::now() < end) {
            // A command is taken when its file stood still while it was read: the library's
            // write makes the file and then fills it, and a stamp of the empty file beside the
            // text would pass later for a second write of the same command.
            std::error_code error, errorAfter;
            const auto written = fs::last_write_time(kDir / "__MV_cmd.txt", error);
            std::ifstream in(kDir / "__MV_cmd.txt");
            const std::string command((std::istreambuf_iterator<char>(in)), {});
            const bool still = fs::last_write_time(kDir / "__MV_cmd.txt", errorAfter) == written;
            const std::string seen =
                command + "@" + std::to_string(written.time_since_epoch().count());
            if (!error && !errorAfter && still && !command.empty() && seen != last) {
                last = seen;
                behaviour_(command, scratch_);
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
    }
    Behaviour behaviour_;
    fs::path scratch_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct HostCase {
    const char* name;
    friend void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }
    Behaviour behaviour;
    std::vector<std::string> calls;  // morvanectl subcommands
    std::vector<int> results;        // what each returns
    // Whether a replay takes about as long: not where the host's own timing races the
    // library's looks (on a busy machine either may come first, with the same result).
    bool sameTime = true;
};

struct Call {
    int result;
    long long ms;
};

std::vector<Call> RunCalls(const std::vector<std::string>& calls,
                           const std::vector<std::string>& environment = {}) {
    std::vector<Call> done;
    for (const std::string& call : calls) {
        const auto [result, ms] = TimedCtl({"--code", "--timeout", "20", call}, environment);
        EXPECT_GE(ms, 0) << result.err;
        int code = 0;
        try {
            code = std::stoi(result.out);
        } catch (...) {
            ADD_FAILURE() << call << ": " << result.out << result.err;
        }
        done.push_back({code, ms});
    }
    return done;
}

class OutsideHosts : public morvane::test::StandInHostTest,
                     public ::testing::WithParamInterface<HostCase> {
protected:
    OutsideHosts() : StandInHostTest(kDir, HOSTSIM) {}
};

TEST_P(OutsideHosts, WatchSaysWhatEachCallGotAndTheRecordingReplaysIt) {
    const HostCase& c = GetParam();
    morvane::test::TempDir scratch;
    const fs::path recording = scratch.path() / "recorded.txt";
    std::vector<Call> original;
    std::vector<std::string> watched;
    {
        OutsideHost host(c.behaviour, scratch.path());
        ChildProcess watch({MORVANECTL, "watch", "--json"});
        ASSERT_TRUE(watch.waitForLine("watching", std::chrono::seconds(10)));
        ChildProcess record({MORVANECTL, "record", recording.string()});
        ASSERT_TRUE(record.waitForLine("watching", std::chrono::seconds(10)));
        original = RunCalls(c.calls);
        // Each exchange is told once the library's run over it has ended, a late status waited
        // for at most another full wait.
        const auto told = [&] {
            int count = 0;
            for (const std::string& line : watch.lines()) {
                count += line.rfind("{", 0) == 0 ? 1 : 0;
            }
            return count;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (told() < static_cast<int>(c.calls.size()) && Clock::now() < deadline) {
            watch.readLine(milliseconds(200));
        }
        kill(watch.pid(), SIGINT);
        kill(record.pid(), SIGINT);
        EXPECT_EQ(watch.waitExit(std::chrono::seconds(10)), 0);
        EXPECT_EQ(record.waitExit(std::chrono::seconds(10)), 0);
        while (watch.readLine(milliseconds(500))) {
        }
        for (const std::string& line : watch.lines()) {
            if (line.rfind("{", 0) == 0) {
                watched.push_back(line);
            }
        }
    }
    ASSERT_EQ(original.size(), c.results.size());
    ASSERT_EQ(watched.size(), c.calls.size()) << [&] {
        std::string told;
        for (std::size_t i = 0; i < original.size(); ++i) {
            told += c.calls[i] + " returned " + std::to_string(original[i].result) + " after " +
                    std::to_string(original[i].ms) + " ms\n";
        }
        for (const std::string& line : watched) {
            told += line + "\n";
        }
        return told;
    }();
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(c.calls[i]);
        EXPECT_EQ(original[i].result, c.results[i]);
        const auto result = morvane::test::SearchPattern(watched[i], "\"result\":(-?\\d+)");
        ASSERT_TRUE(result) << watched[i];
        EXPECT_EQ(std::stoi((*result)[1]), original[i].result) << watched[i];
    }

    std::ifstream in(recording);
    const std::string rules((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rules.find("still under way"), std::string::npos) << rules;
    auto replay = Start({"--scenario", recording.string()});
    const std::vector<Call> replayed = RunCalls(c.calls);
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(c.calls[i]);
        EXPECT_EQ(replayed[i].result, original[i].result) << rules;
        // The calls' own times, within two looks: a look either way, and a busy machine's
        // late sleeps, which add up over a long call's looks.
        if (c.sameTime) {
            const long long slack = 400 + std::max(replayed[i].ms, original[i].ms) / 4;
            EXPECT_NEAR(replayed[i].ms, original[i].ms, slack)
                << rules << "watched: " << watched[i];
        }
    }
}

// With the library's trace of the calls, every exchange is told as its caller got it: one result,
// the caller's, whatever the host's timing against the library's looks.
TEST_P(OutsideHosts, WithTheCallersTraceEachExchangeIsToldAsTheCallerGotIt) {
    const HostCase& c = GetParam();
    morvane::test::TempDir scratch;
    const fs::path trace = scratch.path() / "calls.jsonl";
    std::vector<Call> original;
    std::vector<std::string> watched;
    {
        OutsideHost host(c.behaviour, scratch.path());
        ChildProcess watch({MORVANECTL, "watch", "--json", "--trace", trace.string()});
        ASSERT_TRUE(watch.waitForLine("watching", std::chrono::seconds(10)));
        original = RunCalls(c.calls, {"MORVANE_TRACE=" + trace.string()});
        const auto told = [&] {
            int count = 0;
            for (const std::string& line : watch.lines()) {
                count += line.rfind("{", 0) == 0 ? 1 : 0;
            }
            return count;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (told() < static_cast<int>(c.calls.size()) && Clock::now() < deadline) {
            watch.readLine(milliseconds(200));
        }
        kill(watch.pid(), SIGINT);
        EXPECT_EQ(watch.waitExit(std::chrono::seconds(10)), 0);
        while (watch.readLine(milliseconds(500))) {
        }
        for (const std::string& line : watch.lines()) {
            if (line.rfind("{", 0) == 0) {
                watched.push_back(line);
            }
        }
    }
    ASSERT_EQ(watched.size(), c.calls.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(c.calls[i]);
        EXPECT_NE(watched[i].find("\"result\":" + std::to_string(original[i].result) + ","),
                  std::string::npos)
            << watched[i];
        EXPECT_EQ(watched[i].find("possible_results"), std::string::npos) << watched[i];
        EXPECT_NE(watched[i].find("\"traced\":true"), std::string::npos) << watched[i];
    }
}

const HostCase kHosts[] = {
    {"StatusThroughALink",
     [](const std::string& command, const fs::path& scratch) {
         const fs::path answer = scratch / ("answer-" + std::to_string(command.size()));
         std::ofstream(answer) << AnswerFor(command);
         Remove(kStatus);
         fs::create_symlink(answer, kStatus);
     },
     {"open", "sw-version", "close"},
     {0, 66051, 0}},
    {"RemovesItsOwnStatus",
     [](const std::string& command, const fs::path&) {
         WriteWhole(kStatus, AnswerFor(command));
         std::this_thread::sleep_for(milliseconds(100));
         Remove(kStatus);
     },
     {"open", "sw-version", "close"},
     {-4, -4, -4},
     false},  // its 100 ms may run past the library's first look on a busy machine
    {"StatusLongAfterItsBusyFileWent",
     [](const std::string& command, const fs::path&) {
         WriteWhole(kBusy, "");
         std::this_thread::sleep_for(milliseconds(500));
         Remove(kBusy);
         std::this_thread::sleep_for(milliseconds(1850));
         WriteWhole(kStatus, AnswerFor(command));
     },
     {"sw-version"},
     {-4}},
    {"StatusAfterTheLibraryGaveUp",
     [](const std::string& command, const fs::path&) {
         std::this_thread::sleep_for(milliseconds(2100));
         WriteWhole(kStatus, AnswerFor(command));
     },
     {"sw-version"},
     {-4}},
    {"BusyKeptLongAfterTheStatus",
     [](const std::string& command, const fs::path&) {
         WriteWhole(kBusy, "");
         WriteWhole(kStatus, AnswerFor(command));
         // Seven and a half of the library's ten looks for its going: kept long, with room for
         // a busy machine's late sleeps and looks (under the sanitizers and a full load, 1700 ms
         // once outlasted the library's wait), and half a look from the nearest.
         std::this_thread::sleep_for(milliseconds(1500));
         Remove(kBusy);
     },
     {"open", "sw-version", "close"},
     {0, 66051, 0}},
};

INSTANTIATE_TEST_SUITE_P(Watch, OutsideHosts, ::testing::ValuesIn(kHosts), morvane::test::ByName());

// The time the library wrote `command`'s file, on the system clock.
Clock::time_point::duration WrittenAgo() {
    std::error_code error;
    const auto written = fs::last_write_time(kDir / "__MV_cmd.txt", error);
    if (error) {
        return {};
    }
    return fs::file_time_type::clock::now() - written;
}

// check-host is itself the caller: it judges what its own calls got, as the library's trace of
// them says, never a timing of its looks rebuilt from what it saw.
class OutsideHostCheck : public morvane::test::StandInHostTest {
protected:
    OutsideHostCheck() : StandInHostTest(kDir, HOSTSIM) {}
    // check-host's JSON report, with the library's trace of its calls kept in `trace`.
    CommandResult Check(const fs::path& trace) {
        return morvane::test::RunCommand({MORVANECTL, "check-host", "--json", "--timeout", "30"},
                                         {"MORVANE_TRACE=" + trace.string()});
    }
    // What the trace says each call returned, in order.
    static std::vector<int> Results(const fs::path& trace) {
        std::ifstream in(trace);
        std::vector<int> results;
        for (std::string line; std::getline(in, line);) {
            if (const auto result = morvane::test::SearchPattern(line, "\"result\":(-?\\d+)")) {
                results.push_back(std::stoi((*result)[1]));
            }
        }
        return results;
    }
};

// The host removes its status and the command after the look that saw the status, before the
// library could read it: every call gets -4, and the removal is named.
TEST_F(OutsideHostCheck, NamesAHostThatRemovesItsStatusBeforeTheRead) {
    morvane::test::TempDir scratch;
    const fs::path trace = scratch.path() / "trace.jsonl";
    CommandResult check;
    {
        OutsideHost host(
            [](const std::string&, const fs::path&) {
                std::this_thread::sleep_for(milliseconds(50));
                WriteWhole(kStatus, "5\n");
                std::this_thread::sleep_for(milliseconds(200));
                Remove(kStatus);
                Remove(kDir / "__MV_cmd.txt");
            },
            scratch.path());
        check = Check(trace);
    }
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_EQ(Results(trace), (std::vector<int>{-4, -4, -4})) << check.out;
    EXPECT_NE(check.out.find("{\"rule\":\"leaves-removal\",\"result\":\"fail\""), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("before the library"), std::string::npos) << check.out;
}

// No busy file, and the status 2 ms before the library's tenth look is due: the library reads
// it (or, run late enough, gives up first); the verdicts name what the calls got.
TEST_F(OutsideHostCheck, JudgesTheResultItsOwnCallsGot) {
    morvane::test::TempDir scratch;
    const fs::path trace = scratch.path() / "trace.jsonl";
    CommandResult check;
    {
        OutsideHost host(
            [](const std::string&, const fs::path&) {
                std::this_thread::sleep_for(milliseconds(1998) - WrittenAgo());
                WriteWhole(kStatus, "7\n");
            },
            scratch.path());
        check = Check(trace);
    }
    const std::vector<int> results = Results(trace);
    ASSERT_FALSE(results.empty()) << check.out << check.err;
    if (results[0] == 7) {
        EXPECT_NE(check.out.find("Open answered 7"), std::string::npos) << check.out;
        EXPECT_NE(check.out.find("{\"rule\":\"answers-in-time\",\"result\":\"pass\""),
                  std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find("status at the library's look 10,"), std::string::npos)
            << "judged by the library's own looks: " << check.out;
    } else {
        EXPECT_EQ(results[0], -4);
        EXPECT_NE(check.out.find("{\"rule\":\"answers-in-time\",\"result\":\"fail\""),
                  std::string::npos)
            << check.out;
    }
    EXPECT_EQ(check.status, 1) << check.out << check.err;
}

}  // namespace
