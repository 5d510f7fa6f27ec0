// SPDX-License-Identifier: MIT
// Hosts written here, outside the project's stand-in, each breaking the exchange in its own way:
// what watch --json says of each call is what the call returned (or a set of results that holds
// it, where the host's timing races the library's looks), and record's file, replayed by a fresh
// stand-in, gives each call its result again at about the same time. Some time what they do from
// the library's write of the command, to fall just before or after one of its looks.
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
#include "wait_for.h"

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

const fs::path kCommand = kDir / "__MV_cmd.txt";

// The command file's text and its write, as a host tells one write from the next.
std::string CommandFileWrite(std::string* text = nullptr, fs::file_time_type* written = nullptr) {
    // A write is taken when the file stood still while it was read: the library's write makes
    // the file and then fills it, and a stamp of the empty file beside the text would pass
    // later for a second write of the same command.
    std::error_code error, errorAfter;
    const auto before = fs::last_write_time(kCommand, error);
    std::ifstream in(kCommand);
    const std::string command((std::istreambuf_iterator<char>(in)), {});
    const bool still = fs::last_write_time(kCommand, errorAfter) == before;
    if (error || errorAfter || !still || command.empty()) {
        return {};
    }
    if (text != nullptr) {
        *text = command;
    }
    if (written != nullptr) {
        *written = before;
    }
    return command + "@" + std::to_string(before.time_since_epoch().count());
}

// One command as a host takes it: its text, the time the library wrote it, a folder of the
// host's own.
struct Turn {
    std::string command;
    fs::file_time_type written;
    fs::path scratch;
    std::string ownWrite;  // the host's own change of the command file, if it made one

    // Waits until `after` has passed since the library wrote the command.
    void At(std::chrono::microseconds after) const {
        std::this_thread::sleep_until(Clock::now() +
                                      std::chrono::duration_cast<Clock::duration>(
                                          written + after - fs::file_time_type::clock::now()));
    }
    // Changes the command file as a host may, touching it or adding `text` to it; that write
    // is the host's own, no command.
    void ChangeCommand(const std::string& text) {
        if (text.empty()) {
            std::error_code ignored;
            fs::last_write_time(kCommand, fs::file_time_type::clock::now(), ignored);
        } else {
            std::ofstream(kCommand, std::ios::app) << text;
        }
        ownWrite = CommandFileWrite();
    }
};

// How a host answers one command, on its own thread.
using Behaviour = std::function<void(Turn&)>;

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
        const auto end = Clock::now() + std::chrono::seconds(300);
        while (!stop_ && Clock::now() < end) {
            Turn turn{{}, {}, scratch_, {}};
            const std::string seen = CommandFileWrite(&turn.command, &turn.written);
            if (!seen.empty() && seen != last) {
                last = seen;
                behaviour_(turn);
                if (!turn.ownWrite.empty()) {
                    last = turn.ownWrite;
                }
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
    // Where the host's timing races the library's looks for the result itself: what else a
    // call may get when its looks or the host run late. The watch may then tell more than one
    // result, and the replay races again.
    std::vector<int> racing = {};

    bool MayReturn(std::size_t call, int result) const {
        return result == results[call] ||
               std::find(racing.begin(), racing.end(), result) != racing.end();
    }
};

// What watch --json told of an exchange is what its caller got: its one result, or a set of
// them that holds it, or what it saw of an exchange it says it saw only in part (its watch fell
// behind: the results it lists are those of the files it saw, or none where it saw too little);
// never "still under way" once the call has returned.
void ExpectToldAsTheCallerGot(const std::string& told, int got) {
    if (told.find("\"incomplete\":true") != std::string::npos &&
        told.find("\"result\":null") != std::string::npos) {
        return;  // it fell behind so far that it cannot tell, and says so
    }
    const auto result = morvane::test::SearchPattern(told, "\"result\":(-?\\d+)");
    ASSERT_TRUE(result) << told;
    if (told.find("\"incomplete\":true") != std::string::npos) {
        EXPECT_NE(told.find("\"possible_results\":["), std::string::npos)
            << "seen in part, yet told as certain: " << told;
        return;
    }
    if (const auto possible =
            morvane::test::SearchPattern(told, "\"possible_results\":\\[([-0-9,]+)\\]")) {
        const std::string all = "," + (*possible)[1] + ",";
        EXPECT_NE(all.find("," + std::to_string(got) + ","), std::string::npos)
            << "the caller got " << got << ": " << told;
        EXPECT_EQ(all.find("," + (*result)[1] + ","), 0u) << "the nominal first: " << told;
    } else {
        EXPECT_EQ(std::stoi((*result)[1]), got) << "told as certain: " << told;
    }
}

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
        morvane::test::WaitFor([&] {
            watch.readLine(milliseconds(200));
            return told() >= static_cast<int>(c.calls.size());
        });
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
        EXPECT_TRUE(c.MayReturn(i, original[i].result)) << "returned " << original[i].result;
        ExpectToldAsTheCallerGot(watched[i], original[i].result);
    }

    std::ifstream in(recording);
    const std::string rules((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(rules.find("still under way"), std::string::npos) << rules;
    auto replay = Start({"--scenario", recording.string()});
    const std::vector<Call> replayed = RunCalls(c.calls);
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(c.calls[i]);
        if (!c.racing.empty()) {
            // Its recording holds the host's timing, which races the library's looks again.
            EXPECT_TRUE(c.MayReturn(i, replayed[i].result)) << rules;
            continue;
        }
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
        morvane::test::WaitFor([&] {
            watch.readLine(milliseconds(200));
            return told() >= static_cast<int>(c.calls.size());
        });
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

using std::chrono::microseconds;

const HostCase kHosts[] = {
    {"StatusThroughALink",
     [](Turn& t) {
         const fs::path answer = t.scratch / ("answer-" + std::to_string(t.command.size()));
         std::ofstream(answer) << AnswerFor(t.command);
         Remove(kStatus);
         fs::create_symlink(answer, kStatus);
     },
     {"open", "sw-version", "close"},
     {0, 66051, 0}},
    {"RemovesItsOwnStatus",
     [](Turn& t) {
         WriteWhole(kStatus, AnswerFor(t.command));
         std::this_thread::sleep_for(milliseconds(100));
         Remove(kStatus);
     },
     {"open", "sw-version", "close"},
     {-4, -4, -4},
     false},  // its 100 ms may run past the library's first look on a busy machine
    {"StatusLongAfterItsBusyFileWent",
     [](Turn& t) {
         WriteWhole(kBusy, "");
         std::this_thread::sleep_for(milliseconds(500));
         Remove(kBusy);
         // Long after the library's ten looks for it: a loaded machine's late looks add up over
         // them (1850 ms was once within them).
         std::this_thread::sleep_for(milliseconds(2450));
         WriteWhole(kStatus, AnswerFor(t.command));
     },
     {"sw-version"},
     {-4}},
    {"StatusAfterTheLibraryGaveUp",
     [](Turn& t) {
         // Well after the tenth look, with room for a loaded machine's late ones.
         std::this_thread::sleep_for(milliseconds(2600));
         WriteWhole(kStatus, AnswerFor(t.command));
     },
     {"sw-version"},
     {-4}},
    {"BusyKeptLongAfterTheStatus",
     [](Turn& t) {
         WriteWhole(kBusy, "");
         WriteWhole(kStatus, AnswerFor(t.command));
         // Seven and a half of the library's ten looks for its going: kept long, with room for
         // a busy machine's late sleeps and looks (under the sanitizers and a full load, 1700 ms
         // once outlasted the library's wait), and half a look from the nearest.
         std::this_thread::sleep_for(milliseconds(1500));
         Remove(kBusy);
     },
     {"open", "sw-version", "close"},
     {0, 66051, 0}},
    // The hosts below time what they do from the library's write of the command.
    // After the look that saw the status, before any read the library could make.
    // -4 either way, but in 400 ms or, where a loaded machine runs the first look past the
    // removal, after the whole wait: its replay races the looks for its time again.
    {"RemovesItsStatusAndTheCommandAfterTheLook",
     [](Turn& t) {
         t.At(milliseconds(50));
         WriteWhole(kStatus, "5\n");
         t.At(milliseconds(250));
         Remove(kStatus);
         Remove(kCommand);
     },
     {"open", "sw-version", "close"},
     {-4, -4, -4},
     false},
    {"StatusJustBeforeTheTenthLook",
     [](Turn& t) {
         t.At(microseconds(1998500));
         WriteWhole(kStatus, "7\n");
     },
     {"sw-version"},
     {7},
     false,
     {-4}},  // the host itself ran late
    // Written in place, and added to just before the library's read.
    {"StatusAddedToJustBeforeTheRead",
     [](Turn& t) {
         t.At(milliseconds(50));
         std::ofstream(kStatus) << "1";
         t.At(milliseconds(399));
         std::ofstream(kStatus, std::ios::app) << "23\n";
     },
     {"sw-version"},
     {123},
     false,
     {1}},
    {"TouchesTheCommandFile",
     [](Turn& t) {
         t.At(milliseconds(30));
         t.ChangeCommand("");
         t.At(milliseconds(100));
         WriteWhole(kStatus, "6\n");
     },
     {"open", "sw-version", "close"},
     {6, 6, 6}},
    {"AddsToTheCommandFile",
     [](Turn& t) {
         t.At(milliseconds(30));
         t.ChangeCommand(",ack");
         t.At(milliseconds(100));
         WriteWhole(kStatus, "6\n");
     },
     {"open", "sw-version", "close"},
     {6, 6, 6}},
    // The second busy period begins the library's wait anew at its ninth look.
    {"BusyTwiceNeverAStatus",
     [](Turn& t) {
         WriteWhole(kBusy, "");
         t.At(milliseconds(100));
         Remove(kBusy);
         t.At(milliseconds(1700));
         WriteWhole(kBusy, "");
         t.At(milliseconds(1900));
         Remove(kBusy);
     },
     {"sw-version"},
     {-4}},
    // Gone just before the seventh look, which begins the wait's count anew; the status just
    // after its tenth.
    {"BusyGoneJustBeforeALook",
     [](Turn& t) {
         WriteWhole(kBusy, "");
         t.At(microseconds(1398500));
         Remove(kBusy);
         t.At(milliseconds(3300));
         WriteWhole(kStatus, AnswerFor(t.command));
     },
     {"sw-version"},
     {-4},
     false,
     {66051}},  // the host ran late, and the seventh look still saw the busy file
    {"StatusBeforeALoadedTenthLook",
     [](Turn& t) {
         t.At(milliseconds(1980));
         WriteWhole(kStatus, "7\n");
     },
     {"sw-version"},
     {7},
     false,
     {-4}},
};

INSTANTIATE_TEST_SUITE_P(Watch, OutsideHosts, ::testing::ValuesIn(kHosts), morvane::test::ByName());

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
            [](Turn& t) {
                t.At(milliseconds(50));
                WriteWhole(kStatus, "5\n");
                t.At(milliseconds(250));
                Remove(kStatus);
                Remove(kCommand);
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
            [](Turn& t) {
                t.At(milliseconds(1998));
                WriteWhole(kStatus, "7\n");
            },
            scratch.path());
        check = Check(trace);
    }
    const std::vector<int> results = Results(trace);
    ASSERT_FALSE(results.empty()) << check.out << check.err;
    // Each call races the host on its own: the verdict is on them all.
    for (const int result : results) {
        EXPECT_TRUE(result == 7 || result == -4) << result;
    }
    if (results[0] == 7) {
        EXPECT_NE(check.out.find("Open answered 7"), std::string::npos) << check.out;
    }
    if (std::all_of(results.begin(), results.end(), [](int result) { return result == 7; })) {
        EXPECT_NE(check.out.find("{\"rule\":\"answers-in-time\",\"result\":\"pass\""),
                  std::string::npos)
            << check.out;
        EXPECT_NE(check.out.find("status at the library's look 10,"), std::string::npos)
            << "judged by the library's own looks: " << check.out;
    } else {
        EXPECT_NE(check.out.find("{\"rule\":\"answers-in-time\",\"result\":\"fail\""),
                  std::string::npos)
            << check.out;
    }
    EXPECT_EQ(check.status, 1) << check.out << check.err;
}

}  // namespace
