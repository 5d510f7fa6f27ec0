// SPDX-License-Identifier: MIT
// morvanectl compare on sessions made against the stand-in host: recorded by record and
// watched by watch --json at once, under two scenarios.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "exchange_fixture.h"
#include "morvanectl_run.h"
#include "stand_in_host.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::ChildProcess;
using morvane::test::CommandResult;
using morvane::test::Ctl;
using morvane::test::kDir;

class CompareSessions : public morvane::test::StandInHostTest {
protected:
    CompareSessions() : StandInHostTest(kDir, HOSTSIM) {}

    // The same calls under `scenario`, recorded to `recording` and watched into `log`.
    void Session(const std::string& scenario, const fs::path& recording, const fs::path& log) {
        const fs::path rules = drives.path() / "scenario.txt";
        std::ofstream(rules) << scenario;
        auto host = Start({"--scenario", rules.string()});
        ChildProcess record({MORVANECTL, "record", recording.string()});
        ASSERT_TRUE(record.waitForLine("watching", std::chrono::seconds(10)));
        ChildProcess watch({MORVANECTL, "watch", "--json"});
        ASSERT_TRUE(watch.waitForLine("watching", std::chrono::seconds(10)));
        for (const std::vector<std::string>& call : {std::vector<std::string>{"open"},
                                                     {"sw-version"},
                                                     {"load", "C:\\mva\\Scripts\\testload.lst"},
                                                     {"close"}}) {
            Ctl(call);
        }
        const auto told = [&] {
            int count = 0;
            for (const std::string& line : watch.lines()) {
                count += line.rfind('{', 0) == 0 ? 1 : 0;
            }
            return count;
        };
        for (int wait = 0; told() < 4 && wait < 100; ++wait) {
            watch.readLine(std::chrono::milliseconds(100));
        }
        kill(record.pid(), SIGINT);
        kill(watch.pid(), SIGINT);
        EXPECT_EQ(record.waitExit(std::chrono::seconds(10)), 0);
        EXPECT_EQ(watch.waitExit(std::chrono::seconds(10)), 0);
        std::ofstream out(log);
        for (const std::string& line : watch.lines()) {
            if (line.rfind('{', 0) == 0) {
                out << line << "\n";
            }
        }
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// An upgraded host: one result and one time to the answer changed, nothing else.
TEST_F(CompareSessions, NamesExactlyWhatChanged) {
    const fs::path a = drives.path() / "a.txt", b = drives.path() / "b.txt";
    const fs::path logA = drives.path() / "a.json", logB = drives.path() / "b.json";
    Session("# the plain host\n", a, logA);
    Session("FileLoad result=7\nGetSWVersion delay-ms=1500\n", b, logB);

    const CommandResult changed = Ctl({"compare", a.string(), b.string()});
    EXPECT_EQ(changed.status, 1) << changed.out << changed.err;
    const std::vector<std::string> lines = Lines(changed.out);
    ASSERT_EQ(lines.size(), 3u) << changed.out;
    EXPECT_EQ(lines[0].rfind("GetSWVersion,003: answered at +", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find(';'), std::string::npos) << "only the time changed: " << lines[0];
    EXPECT_EQ(lines[1], "FileLoad,004,C:\\mva\\Scripts\\testload.lst: 4 -> 7");
    EXPECT_EQ(lines[2], "4 exchanges in A, 4 in B: 2 the same, 2 changed");

    for (const auto& [x, y] : {std::pair{a, a}, std::pair{a, logA}, std::pair{logB, b}}) {
        const CommandResult same = Ctl({"compare", x.string(), y.string()});
        EXPECT_EQ(same.status, 0) << x << " and " << y << ":\n" << same.out << same.err;
        EXPECT_EQ(same.out, "4 exchanges in A, 4 in B: 4 the same\n");
    }
}

// A file that cannot be read names itself, and the line; a usage error is one.
TEST_F(CompareSessions, RefusesWhatItCannotRead) {
    const fs::path good = drives.path() / "good.txt", bad = drives.path() / "bad.txt";
    std::ofstream(good) << "# a scenario with no exchange\n";
    std::ofstream(bad) << "{\"command\":\"Open,001\",\"result\":0}\n{oops\n";
    const CommandResult unreadable = Ctl({"compare", good.string(), bad.string()});
    EXPECT_EQ(unreadable.status, 4);
    EXPECT_NE(unreadable.err.find(bad.string() + ":2: "), std::string::npos) << unreadable.err;
    const CommandResult missing = Ctl({"compare", good.string(), (drives.path() / "no").string()});
    EXPECT_EQ(missing.status, 4);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
    EXPECT_EQ(Ctl({"compare", good.string()}).status, 2);
    const CommandResult empty = Ctl({"compare", good.string(), good.string()});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "0 exchanges in A, 0 in B: 0 the same\n");
}

}  // namespace
