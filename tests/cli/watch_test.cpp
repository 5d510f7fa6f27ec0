// SPDX-License-Identifier: MIT
// morvanectl's watching subcommands as users run them, against the stand-in host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <atomic>
#include <thread>

#include "child_process.h"
#include "exchange_fixture.h"
#include "morvanectl_run.h"
#include "param_name.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "text_pattern.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using morvane::test::ChildProcess;
using morvane::test::CommandResult;

using morvane::test::Ctl;
using morvane::test::kDir;
using morvane::test::TimedCtl;

// The report's line of one rule, or "".
std::string RuleLine(const std::string& report, const std::string& rule) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(rule + " ", 0) == 0) {
            return line;
        }
    }
    return {};
}

class Watching : public morvane::test::StandInHostTest {
protected:
    Watching() : StandInHostTest(kDir, HOSTSIM) {}

    // morvanectl watch or record, once it watches.
    std::unique_ptr<ChildProcess> StartWatch(std::vector<std::string> args) {
        args.insert(args.begin(), MORVANECTL);
        auto child = std::make_unique<ChildProcess>(args);
        EXPECT_TRUE(child->waitForLine("watching", std::chrono::seconds(10)));
        return child;
    }
    // Every line of a child that has ended, read to the end of its output.
    static std::string Drained(ChildProcess& child) {
        while (child.readLine(std::chrono::seconds(2))) {
        }
        return Lines(child);
    }
    static std::string Lines(const ChildProcess& child) {
        std::string all;
        for (const auto& line : child.lines()) {
            all += line + "\n";
        }
        return all;
    }
};

struct CheckCase {
    std::string name;
    std::vector<std::string> host;  // the stand-in's options
    std::string scenario;           // its scenario, if any
    int status;                     // check-host's exit status
    std::string failing;            // the rule reported as failing; "" for none
    bool allowChanges = false;      // the file commands are sent too
    friend void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }
};

class CheckHost : public Watching, public ::testing::WithParamInterface<CheckCase> {};

// Each fault breaks the rule named after it; the plain stand-in keeps every rule.
TEST_P(CheckHost, ReportsTheRuleTheHostBreaks) {
    std::vector<std::string> options = GetParam().host;
    if (!GetParam().scenario.empty()) {
        const fs::path file = drives.path() / "scenario.txt";
        std::ofstream(file) << GetParam().scenario << "\n";
        options.insert(options.end(), {"--scenario", file.string()});
    }
    auto host = Start(options);
    const fs::path junit = drives.path() / "report.xml";
    std::vector<std::string> args = {"check-host", "--junit", junit.string(), "--timeout", "20"};
    if (GetParam().allowChanges) {
        args.push_back("--allow-changes");
    }
    const CommandResult result = Ctl(args);
    EXPECT_EQ(result.status, GetParam().status) << result.out << result.err;
    std::ifstream xml(junit);
    const std::string report((std::istreambuf_iterator<char>(xml)), {});
    int failures = 0;
    for (std::size_t at = result.out.find("FAIL"); at != std::string::npos;
         at = result.out.find("FAIL", at + 1)) {
        ++failures;
    }
    if (GetParam().failing.empty()) {
        EXPECT_EQ(failures, 0) << result.out;
        EXPECT_NE(RuleLine(result.out, "version-packing").find("PASS  version 01.02.03"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(report.find("failures=\"0\""), std::string::npos) << report;
    } else {
        EXPECT_NE(RuleLine(result.out, GetParam().failing).find(" FAIL "), std::string::npos)
            << result.out;
        EXPECT_NE(report.find("name=\"" + GetParam().failing + "\">\n    <failure"),
                  std::string::npos)
            << report;
        // The failure says what a caller made of it, in the report and in the JUnit file.
        const std::map<std::string, std::string> why = {
            {"NeverAnswers",
             "No busy or status file within ten looks (2000 ms): the library gave up with -4 at "
             "+20"},
            {"BusyKeptTooLong", "the library gave up with -6."},
            {"StatusNotANumber", "has no number in its first 127 characters: -4."}};
        if (const auto words = why.find(GetParam().name); words != why.end()) {
            EXPECT_NE(RuleLine(result.out, GetParam().failing).find(words->second),
                      std::string::npos)
                << result.out;
            EXPECT_NE(report.find(words->second), std::string::npos) << report;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckHost,
    ::testing::Values(
        CheckCase{"Plain", {}, "", 0, "", true},
        CheckCase{"NeverAnswers", {"--never-answer"}, "", 5, "answers-in-time"},
        CheckCase{"BusyKeptTooLong", {}, "GetSWVersion linger-looks=15", 1, "busy-dropped-in-time"},
        CheckCase{"StatusNotANumber", {}, "GetSWVersion raw-status=garbage", 1, "status-format"},
        // Each answer the one meant for the command before: Open's 0 for GetSWVersion, the
        // version for Close.
        CheckCase{"AnswersLateByOne",
                  {},
                  "GetSWVersion times=1 result=0\nClose times=1 result=66051",
                  1,
                  "answers-own-command"},
        // With the file commands, the load of a missing file after GetSWVersion gets the version.
        CheckCase{"AnswersLateByOneWithChanges",
                  {},
                  "GetSWVersion times=1 result=0\nFileLoad times=1 result=66051",
                  1,
                  "answers-own-command",
                  true},
        CheckCase{
            "StatusRemovedEarly", {}, "GetSWVersion remove-status-ms=20", 1, "leaves-removal"},
        CheckCase{"BadOpenResult", {}, "Open result=5", 1, "open-close-results"},
        CheckCase{"VersionBitsAbove23", {}, "GetSWVersion result=16777216", 1, "version-packing"},
        CheckCase{
            "FileCommandRefused", {}, "FileXMLExport result=-5", 1, "file-command-results", true},
        // Answered 0 without being carried out: no file was written.
        CheckCase{
            "SaveThatWritesNothing", {}, "FileSave result=0", 1, "file-command-results", true},
        // 130 blanks before the number: the library reads 127 characters and finds none.
        CheckCase{"NumberPastWhatTheLibraryReads",
                  {},
                  "GetSWVersion raw-status=" + std::string(130, ' ') + "0",
                  1,
                  "status-format"}),
    morvane::test::ByName());

TEST_F(Watching, CheckHostSendsNothingForAListAndOnlySafeCommandsByDefault) {
    auto host = Start();
    const CommandResult list = Ctl({"check-host", "--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("answers-in-time"), std::string::npos) << list.out;
    EXPECT_TRUE(host->answered().empty()) << "--list sends nothing";

    const CommandResult safe = Ctl({"check-host", "--rule", "version-packing", "--json"});
    EXPECT_EQ(safe.status, 0) << safe.out << safe.err;
    EXPECT_EQ(safe.out.find("answers-in-time"), std::string::npos) << "only the rule asked for";
    EXPECT_NE(safe.out.find("\"changes_allowed\":false"), std::string::npos) << safe.out;
    const auto answered = host->answered();
    ASSERT_EQ(answered.size(), 3u);
    EXPECT_NE(answered[0].find("Open,001"), std::string::npos);
    EXPECT_NE(answered[1].find("GetSWVersion,003"), std::string::npos);
    EXPECT_NE(answered[2].find("Close,002"), std::string::npos);

    EXPECT_EQ(Ctl({"check-host", "--rule", "no-such-rule"}).status, 2);
}

TEST_F(Watching, WatchShowsAnotherClientsExchange) {
    auto host = Start({"--busy-ms", "300"});
    auto watch = StartWatch({"watch"});
    ASSERT_EQ(Ctl({"sw-version"}).status, 0);
    ASSERT_TRUE(watch->waitForLine("result 66051", std::chrono::seconds(10))) << Lines(*watch);
    kill(watch->pid(), SIGINT);
    EXPECT_EQ(watch->waitExit(std::chrono::seconds(5)), 0);
    const std::string lines = Lines(*watch);
    EXPECT_NE(lines.find("  \"GetSWVersion,003\"\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("result 66051: Qor Morvane software version = 01.02.03"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"66051\", reply"), std::string::npos) << lines;
}

// Recorded against one host, replayed by a fresh one: the same results, about the same time.
TEST_F(Watching, ARecordedSessionReplaysWithTheSameResultsAndTiming) {
    const fs::path scenario = drives.path() / "bench.txt";
    std::ofstream(scenario) << "GetSWVersion delay-ms=500\n"
                               "FileLoad result=-1\n"
                               "FileSave delay-ms=300 linger-looks=2\n"
                               "Close raw-status=  12 and more\n";
    const std::string saved = (drives.path() / "x y.lst").string();
    const std::vector<std::vector<std::string>> calls = {
        {"open"}, {"sw-version"}, {"load", "/nowhere/a.lst"}, {"save", saved}, {"close"}};
    struct Outcome {
        int status;
        std::string out;
        long long ms;
    };
    const auto session = [&] {
        std::vector<Outcome> outcomes;
        for (const auto& call : calls) {
            // A recording that holds a busy file the host never kept must fail, not hang.
            std::vector<std::string> args = {"--timeout", "10"};
            args.insert(args.end(), call.begin(), call.end());
            const auto [result, ms] = TimedCtl(args);
            EXPECT_GE(ms, 0) << result.err;
            outcomes.push_back({result.status, result.out, ms});
        }
        return outcomes;
    };

    const fs::path recording = drives.path() / "recorded.txt";
    std::vector<Outcome> original;
    {
        auto host = Start({"--scenario", scenario.string()});
        auto record = StartWatch({"record", recording.string()});
        original = session();
        ASSERT_TRUE(record->waitForLine("result 12", std::chrono::seconds(10))) << Lines(*record);
        kill(record->pid(), SIGINT);
        EXPECT_EQ(record->waitExit(std::chrono::seconds(5)), 0);
    }
    std::ifstream in(recording);
    const std::string rules((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(rules.find("x%20y.lst times=1 delay-ms="), std::string::npos) << rules;
    EXPECT_NE(rules.find("raw-status=  12 and more"), std::string::npos) << rules;

    auto replay = Start({"--scenario", recording.string()});
    const std::vector<Outcome> replayed = session();
    ASSERT_EQ(replayed.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(calls[i][0]);
        EXPECT_EQ(replayed[i].status, original[i].status) << rules;
        EXPECT_EQ(replayed[i].out, original[i].out);
        // The calls' own times, within two looks: a look either way, and a busy machine's late
        // sleeps.
        EXPECT_NEAR(static_cast<double>(replayed[i].ms), static_cast<double>(original[i].ms), 400);
    }
    for (const auto& line : replay->answered()) {
        EXPECT_NE(line.find("rule: "), std::string::npos)
            << "each call met its recorded rule: " << line;
    }
}

// FIFOs and a huge file at the exchange paths are never opened or read whole; a directory
// removed under the watch ends it with a message.
class HostileWatch : public Watching, public ::testing::WithParamInterface<const char*> {};

// FIFOs, a device and a huge file at the exchange paths are never opened or read whole; a
// directory removed under the watch ends it with a message, and a recording keeps what it saw.
TEST_P(HostileWatch, IgnoresSpecialFilesAndEndsWhenTheDirectoryGoes) {
    ASSERT_EQ(mkfifo((kDir / "__MV_busy.txt").c_str(), 0600), 0);
    if (morvane::test::RunningAsRoot()) {  // the null device, under the reply file's name
        ASSERT_EQ(mknod((kDir / "__MV_reply.bin").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    } else {
        ASSERT_EQ(mkfifo((kDir / "__MV_reply.bin").c_str(), 0600), 0);
    }
    {
        std::ofstream huge(kDir / "__MV_status.txt");
        huge << "7\n";
        huge.seekp(1LL << 30);
        huge << "x";
    }
    const fs::path recording = drives.path() / "hostile.txt";
    const bool record = std::string(GetParam()) == "record";
    auto watch =
        StartWatch(record ? std::vector<std::string>{"record", "--json", recording.string()}
                          : std::vector<std::string>{"watch", "--json"});
    std::ofstream(kDir / "__MV_cmd.txt") << "Open,001";
    ASSERT_TRUE(watch->waitForLine("\"command\":\"Open,001\"", std::chrono::seconds(10)))
        << Lines(*watch);
    EXPECT_NE(Lines(*watch).find("\"reply_bytes\":null"), std::string::npos) << "nothing read";
    fs::remove_all(kDir);
    EXPECT_TRUE(watch->waitForLine("was removed or moved", std::chrono::seconds(5)))
        << Lines(*watch);
    EXPECT_EQ(watch->waitExit(std::chrono::seconds(5)), 6);
    if (record) {
        std::ifstream in(recording);
        const std::string rules((std::istreambuf_iterator<char>(in)), {});
        // The status stood before the command: it came at once, or within the ms between the
        // command's write and the watch's look (tens on a busy machine).
        EXPECT_TRUE(morvane::test::SearchPattern(
            rules, "\nOpen exact=Open,001 times=1 (delay-ms=[0-9]{1,3} )?linger-ms="))
            << rules;
    }
}

INSTANTIATE_TEST_SUITE_P(Subcommands, HostileWatch, ::testing::Values("watch", "record"));

// check-host against a host beside a FIFO at the reply path, and with no directory at all.
TEST_F(Watching, CheckHostUnderHostileInput) {
    auto host = Start();
    ASSERT_EQ(mkfifo((kDir / "__MV_reply.bin").c_str(), 0600), 0);
    const CommandResult check = Ctl({"check-host", "--timeout", "10"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    host.reset();
    fs::remove_all(kDir);
    const CommandResult lost = Ctl({"check-host"});
    EXPECT_EQ(lost.status, 6) << "no directory to watch: " << lost.err;
    EXPECT_NE(lost.err.find("cannot watch"), std::string::npos) << lost.err;
}

// A host made by hand, with no busy file: answers each new command file after 500 ms, within
// its time, but Open only `openDelay` after it, as a slow host that breaks the contract would.
class LateHost {
public:
    explicit LateHost(std::chrono::milliseconds openDelay)
        : thread_([this, openDelay] { Serve(openDelay); }) {}
    ~LateHost() {
        stop_ = true;
        thread_.join();
    }

private:
    void Serve(std::chrono::milliseconds openDelay) {
        std::string last;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (!stop_ && Clock::now() < end) {
            std::ifstream in(kDir / "__MV_cmd.txt");
            std::string command((std::istreambuf_iterator<char>(in)), {});
            if (!command.empty() && command != last) {
                last = command;
                std::this_thread::sleep_for(
                    command.rfind("Open", 0) == 0 ? openDelay : std::chrono::milliseconds(500));
                const char* status = command.rfind("GetSWVersion", 0) == 0 ? "66051\n" : "0\n";
                std::ofstream(kDir / "__MV_status.tmp") << status;
                fs::rename(kDir / "__MV_status.tmp", kDir / "__MV_status.txt");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// check-host against a host that holds its busy file: it ends at --timeout with the whole
// report, names the exchange under way and what the host showed, and is not "no host".
TEST_F(Watching, CheckHostEndsAtItsTimeoutWithTheWholeReport) {
    auto host = Start({"--busy-forever"});
    const fs::path junit = drives.path() / "report.xml";
    const auto start = Clock::now();
    ChildProcess check({MORVANECTL, "check-host", "--timeout", "3", "--junit", junit.string()});
    const auto status = check.waitExit(std::chrono::seconds(30));
    const auto took = Clock::now() - start;
    ASSERT_TRUE(status) << "check-host did not end: " << Lines(check);
    const std::string lines = Drained(check);
    EXPECT_EQ(*status, 3) << lines;
    EXPECT_LT(took, std::chrono::seconds(15)) << lines;
    EXPECT_NE(lines.find("Open was still under way"), std::string::npos) << lines;
    EXPECT_NE(lines.find("showed its busy file at +"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("no host answered"), std::string::npos) << lines;
    EXPECT_NE(RuleLine(lines, "answers-in-time").find("PASS"), std::string::npos) << lines;
    std::ifstream xml(junit);
    const std::string report((std::istreambuf_iterator<char>(xml)), {});
    EXPECT_NE(report.find("still under way"), std::string::npos) << report;
}

// A late answer is waited for before the next exchange, so that it passes for no other one.
TEST_F(Watching, CheckHostLetsNoLateAnswerPassForTheNextExchange) {
    LateHost host(std::chrono::milliseconds(3000));
    const CommandResult check = Ctl({"check-host", "--timeout", "20"});
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(RuleLine(check.out, "answers-in-time").find("FAIL  Open: the status came at +"),
              std::string::npos)
        << check.out;
    EXPECT_NE(RuleLine(check.out, "version-packing").find("PASS  version 01.02.03 (66051)"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Open was not answered in time: waited"), std::string::npos)
        << check.out;
}

// A command check-host did not send stops it: nothing is judged on the mixed exchange.
TEST_F(Watching, CheckHostStopsWhenAnotherClientWrites) {
    auto host = Start({"--busy-ms", "1500"});
    ChildProcess check({MORVANECTL, "check-host", "--timeout", "20"});
    ASSERT_TRUE(morvane::test::WaitFor([] { return fs::exists(kDir / "__MV_busy.txt"); }))
        << Lines(check);
    std::ofstream(kDir / "__MV_cmd.txt") << "FileClearAll,009";
    const auto status = check.waitExit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << Lines(check);
    const std::string lines = Drained(check);
    EXPECT_EQ(*status, 6) << lines;
    EXPECT_NE(lines.find("another client wrote \"FileClearAll,009\""), std::string::npos) << lines;
}

// Ctrl+C while a file command runs: the scratch folder goes with check-host.
TEST_F(Watching, CheckHostStoppedHalfwayRemovesItsScratchFolder) {
    const fs::path scenario = drives.path() / "slow.txt";
    std::ofstream(scenario) << "FileLoad delay-ms=20000\n";
    auto host = Start({"--scenario", scenario.string()});
    const fs::path tmp = drives.path() / "tmp";
    fs::create_directory(tmp);
    ChildProcess check({MORVANECTL, "check-host", "--allow-changes", "--timeout", "60"},
                       {"TMPDIR=" + tmp.string()});
    const bool loading = morvane::test::WaitFor([] {
        std::ifstream in(kDir / "__MV_cmd.txt");
        std::string command((std::istreambuf_iterator<char>(in)), {});
        return command.rfind("FileLoad", 0) == 0 && fs::exists(kDir / "__MV_busy.txt");
    });
    ASSERT_TRUE(loading) << Lines(check);
    ASSERT_FALSE(fs::is_empty(tmp)) << "the scratch folder is there while it runs";
    kill(check.pid(), SIGINT);
    const auto status = check.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(status) << Lines(check);
    EXPECT_EQ(*status, 130) << Lines(check);
    EXPECT_TRUE(fs::is_empty(tmp)) << "scratch folder left behind";
}

// Reports and recordings that cannot be written say which file and why, with their own status.
TEST_F(Watching, UnwritableReportsAndOutputSayWhy) {
    auto host = Start();
    const CommandResult junit =
        Ctl({"check-host", "--junit", (drives.path() / "nodir" / "x.xml").string()});
    EXPECT_EQ(junit.status, 4) << junit.err;
    EXPECT_NE(junit.err.find("nodir/x.xml: No such file or directory"), std::string::npos)
        << junit.err;

    ChildProcess watch({"/bin/sh", "-c", "exec \"$0\" watch >/dev/full", MORVANECTL});
    ASSERT_TRUE(watch.waitForLine("watching", std::chrono::seconds(10))) << Lines(watch);
    ASSERT_EQ(Ctl({"open"}).status, 0);
    const auto status = watch.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "watch kept running with its output lost";
    const std::string lines = Drained(watch);
    EXPECT_EQ(*status, 4) << lines;
    EXPECT_NE(lines.find("write error"), std::string::npos) << lines;

    // A recording has no gap: the exchange whose line was lost is not recorded either.
    const fs::path recording = drives.path() / "recording.txt";
    ChildProcess record(
        {"/bin/sh", "-c", "exec \"$0\" record \"$1\" >/dev/full", MORVANECTL, recording.string()});
    ASSERT_TRUE(record.waitForLine("watching", std::chrono::seconds(10))) << Lines(record);
    ASSERT_EQ(Ctl({"open"}).status, 0);
    const auto recorded = record.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(recorded) << "record kept running with its output lost";
    EXPECT_EQ(*recorded, 4) << Drained(record);
    EXPECT_EQ(morvane::test::ReadAll(recording).find("Open,"), std::string::npos)
        << morvane::test::ReadAll(recording);
}

// A page that can no longer be written while check-host runs (no host: each call takes the
// library's whole wait) is told, and the check still reports, with the status of a lost report.
TEST_F(Watching, CheckHostTellsAPageItCouldNoLongerWrite) {
    const fs::path page = drives.path() / "check.html";
    ChildProcess check({MORVANECTL, "check-host", "--html", page.string()});
    ASSERT_TRUE(morvane::test::WaitFor([&] { return fs::exists(page); })) << Lines(check);
    fs::remove(page);
    fs::create_directory(page);
    const auto status = check.waitExit(std::chrono::seconds(120));
    ASSERT_TRUE(status) << Lines(check);
    const std::string lines = Drained(check);
    EXPECT_EQ(*status, 4) << lines;
    EXPECT_NE(lines.find(page.string() + ": it is now a directory"), std::string::npos) << lines;
    EXPECT_NE(lines.find("open-close-results"), std::string::npos) << "the report: " << lines;
}

struct ExistingCase {
    const char* name;
    friend void PrintTo(const ExistingCase& c, std::ostream* out) { *out << c.name; }
    const char* kind;  // what stands at FILE
    bool overwrite;
    const char* refusal;  // "" when it is replaced
};

class RecordOnto : public Watching, public ::testing::WithParamInterface<ExistingCase> {};

// record never destroys what stands at FILE: a regular file only with --overwrite, keeping its
// mode; anything else never.
TEST_P(RecordOnto, AnExistingFile) {
    const ExistingCase& c = GetParam();
    const fs::path file = drives.path() / "recording.txt";
    const std::string kind = c.kind;
    if (kind == "file") {
        std::ofstream(file) << "precious\n";
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    } else if (kind == "fifo") {
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else if (kind == "directory") {
        fs::create_directory(file);
    } else if (kind == "symlink") {
        std::ofstream(drives.path() / "target.txt") << "precious\n";
        fs::create_symlink(drives.path() / "target.txt", file);
    }
    std::vector<std::string> args = {"record", file.string()};
    if (c.overwrite) {
        args.push_back("--overwrite");
    }
    if (std::string(c.refusal).empty()) {
        auto record = StartWatch(args);
        kill(record->pid(), SIGINT);
        EXPECT_EQ(record->waitExit(std::chrono::seconds(5)), 0);
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.rfind("# Recorded by morvanectl record", 0), 0u) << text;
        EXPECT_EQ(fs::status(file).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        return;
    }
    args.insert(args.begin(), MORVANECTL);
    ChildProcess record(args);
    const auto status = record.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(status);
    const std::string lines = Drained(record);
    EXPECT_EQ(*status, 6) << lines;
    EXPECT_NE(lines.find(c.refusal), std::string::npos) << lines;
    EXPECT_NE(lines.find(file.string()), std::string::npos) << "names FILE";
    EXPECT_EQ(fs::symlink_status(file).type(), kind == "file"        ? fs::file_type::regular
                                               : kind == "fifo"      ? fs::file_type::fifo
                                               : kind == "directory" ? fs::file_type::directory
                                                                     : fs::file_type::symlink);
    if (kind == "file" || kind == "symlink") {
        std::ifstream in(file);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Record, RecordOnto,
    ::testing::Values(ExistingCase{"RegularFile", "file", false, "give --overwrite"},
                      ExistingCase{"RegularFileOverwritten", "file", true, ""},
                      ExistingCase{"Fifo", "fifo", true, "it is a FIFO"},
                      ExistingCase{"Directory", "directory", true, "it is a directory"},
                      ExistingCase{"Symlink", "symlink", true, "it is a symbolic link"}),
    morvane::test::ByName());

// What record writes is what was seen: a fallback the stand-in would refuse is refused at
// start, and an exchange still under way at Ctrl+C is only a comment.
TEST_F(Watching, RecordWritesOnlyWhatTheHostDid) {
    {
        // A recorder that took the fallback would record until stopped: bounded, never hung.
        ChildProcess bogus({MORVANECTL, "record", "--fallback", "result=-2 bogus",
                            (drives.path() / "x.txt").string()});
        const auto status = bogus.waitExit(std::chrono::seconds(10));
        ASSERT_TRUE(status) << "record took a fallback that would not replay";
        const std::string lines = Drained(bogus);
        EXPECT_EQ(*status, 2) << lines;
        EXPECT_NE(lines.find("cannot read \"bogus\""), std::string::npos) << lines;
        EXPECT_FALSE(fs::exists(drives.path() / "x.txt"));
    }

    const fs::path scenario = drives.path() / "slow.txt";
    std::ofstream(scenario) << "FileLoad delay-ms=4000\n";
    auto host = Start({"--scenario", scenario.string()});
    const fs::path recording = drives.path() / "recorded.txt";
    auto record = StartWatch({"record", recording.string()});
    ChildProcess load({MORVANECTL, "load", "/nowhere/a.lst"});
    ASSERT_TRUE(morvane::test::WaitFor([] { return fs::exists(kDir / "__MV_busy.txt"); }));
    kill(record->pid(), SIGINT);
    EXPECT_EQ(record->waitExit(std::chrono::seconds(5)), 0);
    std::ifstream in(recording);
    const std::string rules((std::istreambuf_iterator<char>(in)), {});
    std::istringstream lines(rules);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.empty() || line[0] == '#') << "no rule for the load under way: " << line;
    }
    EXPECT_NE(rules.find("# still under way"), std::string::npos) << rules;
    EXPECT_TRUE(load.waitExit(std::chrono::seconds(20)));
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The text of a file read through a descriptor opened before: the file's, as long as it was
// written in place and never replaced.
std::string HeldText(std::ifstream& held) {
    held.clear();
    held.seekg(0);
    return std::string((std::istreambuf_iterator<char>(held)), {});
}

// record adds each exchange to the file it made, in place: whole after every exchange, its
// fallback last, and what was written before untouched. A file another program changed
// meanwhile is written on no more, and keeps what that program wrote.
TEST_F(Watching, RecordAddsEachExchangeToItsFileInPlace) {
    auto host = Start();
    const fs::path recording = drives.path() / "a day.txt";
    auto record = StartWatch({"record", "--fallback", "result=-2", recording.string()});
    std::ifstream held(recording);
    std::string before = FileText(recording);
    const std::string fallback = "* result=-2\n";
    ASSERT_GE(before.size(), fallback.size()) << before;
    for (const char* call : {"open", "sw-version", "close"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Ctl({call}).status, 0);
        // Told on stdout just before it is written.
        ASSERT_TRUE(record->waitForLine("result ", std::chrono::seconds(10))) << Lines(*record);
        morvane::test::WaitFor([&] { return FileText(recording) != before; });
        const std::string text = FileText(recording);
        EXPECT_EQ(HeldText(held), text) << "the file was replaced, not added to";
        EXPECT_EQ(text.compare(0, before.size() - fallback.size(), before, 0,
                               before.size() - fallback.size()),
                  0)
            << text;
        ASSERT_GE(text.size(), fallback.size() + 1);
        EXPECT_EQ(text.substr(text.size() - fallback.size() - 1), "\n" + fallback) << text;
        before = text;
    }
    std::ofstream(recording, std::ios::app) << "# mine\n";
    EXPECT_EQ(Ctl({"open"}).status, 0);
    EXPECT_TRUE(record->waitForLine("another program changed it", std::chrono::seconds(10)))
        << Lines(*record);
    EXPECT_EQ(record->waitExit(std::chrono::seconds(10)), 4);
    EXPECT_EQ(FileText(recording), before + "# mine\n");
}

// record --new-episodes keeps the earlier rule of each exchange the recording held, with its
// comment, records the others in their place, drops the rules no exchange met, and keeps the
// fallback; it refuses a file that is no recording.
TEST_F(Watching, RecordNewEpisodesKeepsTheRulesMetAndAddsTheRest) {
    auto host = Start();
    const fs::path recording = drives.path() / "session.txt";
    const std::string header =
        "# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
        "# Replay: morvane-hostsim --scenario THIS_FILE, strictly: a call it holds no rule for "
        "fails (--lenient lets the host model answer it).\n";
    std::ofstream(recording) << header
                             << "Open exact=Open,001 times=1 result=0\n"
                                "# an older host\n"
                                "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=20 result=6\n"
                                "FileClearAll exact=FileClearAll,009 times=1 result=0\n"
                                "Close exact=Close,002 times=1 result=0\n"
                                "* result=-7\n";
    auto record = StartWatch({"record", "--new-episodes", recording.string()});
    for (const char* call : {"open", "sw-version", "close"}) {
        Ctl({call});
        ASSERT_TRUE(record->waitForLine("result ", std::chrono::seconds(10))) << Lines(*record);
    }
    Ctl({"load", "/nowhere/a.lst"});
    ASSERT_TRUE(record->waitForLine("result ", std::chrono::seconds(10))) << Lines(*record);
    kill(record->pid(), SIGINT);
    EXPECT_EQ(record->waitExit(std::chrono::seconds(10)), 0);
    const std::string text = FileText(recording);
    ASSERT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_TRUE(morvane::test::MatchesWhole(
        text.substr(header.size()),
        std::string("Open exact=Open,001 times=1 result=0\n"
                    "# an older host\n"
                    "GetSWVersion exact=GetSWVersion,003 times=1 delay-ms=20 result=6\n"
                    "Close exact=Close,002 times=1 result=0\n"
                    "(# .*\n)?FileLoad exact=FileLoad,004,/nowhere/a.lst times=1 .*\n"
                    "\\* result=-7\n")))
        << text;

    for (const std::string& existing : {std::string("none"), std::string("Open result=0\n")}) {
        const fs::path file = drives.path() / "other.txt";
        if (existing != "none") {
            std::ofstream(file) << existing;
        }
        const CommandResult refused = Ctl({"record", "--new-episodes", file.string()});
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find(existing == "none" ? "there is none" : "is no recording"),
                  std::string::npos)
            << refused.err;
        if (existing != "none") {
            EXPECT_EQ(FileText(file), existing);
        }
    }
}

struct OutputCase {
    const char* name;
    friend void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }
    std::vector<std::string> args;  // FILE stands for the output's path, REC for a recording
    const char* kind;               // what stands there: "file", "symlink", "fifo", "exchange"
    bool overwrite;
    const char* refusal;
};

class OutputOnto : public Watching, public ::testing::WithParamInterface<OutputCase> {};

// No output replaces what the user has there without --overwrite, nor anything but a regular
// file, nor one of the exchange directory's own files; each is refused before anything starts.
TEST_P(OutputOnto, IsRefusedBeforeAnythingIsLost) {
    const OutputCase& c = GetParam();
    fs::path file = drives.path() / "notes.txt";
    const std::string kind = c.kind;
    if (kind == "file") {
        std::ofstream(file) << "precious\n";
    } else if (kind == "symlink") {
        std::ofstream(drives.path() / "target.txt") << "precious\n";
        fs::create_symlink(drives.path() / "target.txt", file);
    } else if (kind == "fifo") {
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else if (kind == "exchange") {
        file = kDir / "__MV_busy.txt";
    }
    std::vector<std::string> args = {MORVANECTL};
    for (const std::string& arg : c.args) {
        args.push_back(arg == "FILE"  ? file.string()
                       : arg == "REC" ? (drives.path() / "rec.txt").string()
                                      : arg);
    }
    if (c.overwrite) {
        args.push_back("--overwrite");
    }
    ChildProcess child(args);
    const auto status = child.waitExit(std::chrono::seconds(10));
    ASSERT_TRUE(status) << "it did not end";
    const std::string lines = Drained(child);
    EXPECT_EQ(*status, 6) << lines;
    EXPECT_NE(lines.find(c.refusal), std::string::npos) << lines;
    EXPECT_NE(lines.find(file.string()), std::string::npos) << "names the file: " << lines;
    if (kind == "file" || kind == "symlink") {
        std::ifstream in(file);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious\n");
    }
    if (kind == "exchange") {
        EXPECT_FALSE(fs::exists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputOnto,
    ::testing::Values(
        OutputCase{
            "WatchPageOnAFile", {"watch", "--html", "FILE"}, "file", false, "give --overwrite"},
        OutputCase{"RecordPageOnAFile",
                   {"record", "REC", "--html", "FILE"},
                   "file",
                   false,
                   "give --overwrite"},
        OutputCase{"WatchPageOnALink",
                   {"watch", "--html", "FILE"},
                   "symlink",
                   true,
                   "it is a symbolic link"},
        OutputCase{"WatchPageAsTheBusyFile",
                   {"watch", "--html", "FILE"},
                   "exchange",
                   true,
                   "one of the exchange directory's own files"},
        OutputCase{"RecordingAsTheBusyFile",
                   {"record", "FILE"},
                   "exchange",
                   true,
                   "one of the exchange directory's own files"},
        OutputCase{
            "JunitOnAFile", {"check-host", "--junit", "FILE"}, "file", false, "give --overwrite"},
        OutputCase{"JunitOnALink",
                   {"check-host", "--junit", "FILE"},
                   "symlink",
                   true,
                   "it is a symbolic link"},
        OutputCase{"JunitOnAFifo", {"check-host", "--junit", "FILE"}, "fifo", true, "it is a FIFO"},
        OutputCase{"JunitAsTheBusyFile",
                   {"check-host", "--junit", "FILE"},
                   "exchange",
                   true,
                   "one of the exchange directory's own files"},
        OutputCase{"CheckPageOnAFile",
                   {"check-host", "--html", "FILE"},
                   "file",
                   false,
                   "give --overwrite"}),
    morvane::test::ByName());

// Two outputs on one file would leave only the last written: a usage error, nothing written.
TEST_F(Watching, TwoOutputsNamingOneFileAreAUsageError) {
    const fs::path file = drives.path() / "session.txt";
    const fs::path same = drives.path() / "." / "session.txt";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"record", file.string(), "--html", same.string()},
          std::vector<std::string>{"check-host", "--junit", file.string(), "--html",
                                   file.string()}}) {
        // Refused at once; one that took the outputs would watch until stopped.
        std::vector<std::string> command = {MORVANECTL};
        command.insert(command.end(), args.begin(), args.end());
        ChildProcess child(command);
        const auto status = child.waitExit(std::chrono::seconds(10));
        if (!status) {
            child.terminate();
        }
        const std::string lines = Drained(child);
        EXPECT_EQ(status, std::optional<int>(2)) << lines;
        EXPECT_NE(lines.find("name the same file"), std::string::npos) << lines;
        EXPECT_FALSE(fs::exists(file));
        fs::remove(file);
    }
}

// A closed terminal ends watch as Ctrl+C does: the page is finished, nothing is left beside it.
TEST_F(Watching, HangUpFinishesThePage) {
    const fs::path page = drives.path() / "page.html";
    auto watch = StartWatch({"watch", "--html", page.string()});
    kill(watch->pid(), SIGHUP);
    EXPECT_EQ(watch->waitExit(std::chrono::seconds(10)), 0);
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(html.find("http-equiv=\"refresh\""), std::string::npos) << "still reloads itself";
    for (const auto& entry : fs::directory_iterator(drives.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
            << entry.path();
    }
}

}  // namespace
