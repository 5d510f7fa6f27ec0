// SPDX-License-Identifier: MIT
// morvanectl compare on sessions made against the stand-in host (recorded by record and
// watched by watch --json at once, under two scenarios) and on logs made by hand: its exit
// statuses, its page never written onto a session, standard input, a stop while it writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <utility>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
using morvane::test::ChildProcess;
using morvane::test::CommandResult;
using morvane::test::Ctl;
using morvane::test::kDir;

// Runs morvanectl as a child process and judges compare from outside, by its exit status, its
// output and the files it leaves. Session() makes the same four calls to a host and keeps them
// both as a recording and as a JSON log; Logs() writes logs directly where no host is needed. The
// page tests take the names in a folder before and after a run, so a stray or half-written file
// shows up. The stop tests use inotify to catch the process in the middle of a write.
class CompareSessions : public morvane::test::StandInHostTest {
protected:
    CompareSessions() : StandInHostTest(kDir, HOSTSIM) {}

    // The same calls under `scenario`, recorded to `recording` and watched into `log`.
    void Session(const std::string& scenario, const fs::path& recording, const fs::path& log) {
        const fs::path rules = drives.path() / "scenario.txt";
        // The temporary stream closes at the end of this statement, so the rules are on disk
        // before the host starts. A second session truncates and reuses the same file.
        std::ofstream(rules) << scenario;
        auto host = Start({"--scenario", rules.string()});
        ChildProcess record({MORVANECTL, "record", recording.string()});
        // Both commands must report that they are watching before the first call is made, or the
        // early exchanges could be absent from the recording or the log.
        ASSERT_TRUE(record.waitForLine("watching", std::chrono::seconds(10)));
        ChildProcess watch({MORVANECTL, "watch", "--json"});
        ASSERT_TRUE(watch.waitForLine("watching", std::chrono::seconds(10)));
        for (const std::vector<std::string>& call : {std::vector<std::string>{"open"},
                                                     {"sw-version"},
                                                     {"load", "C:\\mva\\Scripts\\testload.lst"},
                                                     {"close"}}) {
            Ctl(call);
        }
        // Counts exchanges only: rfind with position 0 tests just the start of a line, and an
        // exchange is a line that begins with a brace.
        const auto told = [&] {
            int count = 0;
            for (const std::string& line : watch.lines()) {
                count += line.rfind('{', 0) == 0 ? 1 : 0;
            }
            return count;
        };
        // Ends once four exchanges are seen, one for each call above. Should fewer arrive, the
        // counts in the comparison's summary would show it.
        morvane::test::WaitFor([&] {
            watch.readLine(std::chrono::milliseconds(100));
            return told() >= 4;
        });
        // SIGINT is the ordinary end of both commands, so each must exit with 0.
        kill(record.pid(), SIGINT);
        kill(watch.pid(), SIGINT);
        EXPECT_EQ(record.waitExit(std::chrono::seconds(10)), 0);
        EXPECT_EQ(watch.waitExit(std::chrono::seconds(10)), 0);
        std::ofstream out(log);
        for (const std::string& line : watch.lines()) {
            // Leaves out what watch prints besides exchanges, such as its "watching" line, so that
            // the log holds JSON alone.
            if (line.rfind('{', 0) == 0) {
                out << line << "\n";
            }
        }
    }
};

// A final newline adds no empty entry, so three printed lines give exactly three elements.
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
    // Against the plain host, FileLoad now answers 7 in place of 4 and GetSWVersion answers 1.5
    // seconds late. The open and close calls have no rule and must compare as the same.
    Session("FileLoad result=7\nGetSWVersion delay-ms=1500\n", b, logB);

    const CommandResult changed = Ctl({"compare", a.string(), b.string()});
    EXPECT_EQ(changed.status, 1) << changed.out << changed.err;
    const std::vector<std::string> lines = Lines(changed.out);
    ASSERT_EQ(lines.size(), 3u) << changed.out;
    // The measured time varies from run to run, so only the text before it is compared.
    EXPECT_EQ(lines[0].rfind("GetSWVersion,003: answered at +", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find(';'), std::string::npos) << "only the time changed: " << lines[0];
    EXPECT_EQ(lines[1], "FileLoad,004,C:\\mva\\Scripts\\testload.lst: 4 -> 7");
    EXPECT_EQ(lines[2], "4 exchanges in A, 4 in B: 2 the same, 2 changed");

    // A recording is compared with itself, then a recording and a log of one session in either
    // order. The two formats must yield the same exchanges, whichever side each is on.
    for (const auto& [x, y] : {std::pair{a, a}, std::pair{a, logA}, std::pair{logB, b}}) {
        const CommandResult same = Ctl({"compare", x.string(), y.string()});
        EXPECT_EQ(same.status, 0) << x << " and " << y << ":\n" << same.out << same.err;
        EXPECT_EQ(same.out, "4 exchanges in A, 4 in B: 4 the same\n");
    }
}

// A file that cannot be read names itself, and the line; a usage error is one.
TEST_F(CompareSessions, RefusesWhatItCannotRead) {
    const fs::path good = drives.path() / "good.txt", bad = drives.path() / "bad.txt";
    // A heading with no rules after it is a valid recording of nothing, which the check for 0
    // exchanges below relies on.
    std::ofstream(good) << "# Recorded by morvanectl record: one rule per exchange, in order, "
                           "each used once.\n";
    std::ofstream(bad) << "{\"command\":\"Open,001\",\"result\":0}\n{oops\n";
    const CommandResult unreadable = Ctl({"compare", good.string(), bad.string()});
    EXPECT_EQ(unreadable.status, 4);
    EXPECT_NE(unreadable.err.find(bad.string() + ":2: "), std::string::npos) << unreadable.err;
    const CommandResult missing = Ctl({"compare", good.string(), (drives.path() / "no").string()});
    EXPECT_EQ(missing.status, 4);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
    // A session left out is a usage error, 2, which stays distinct from a session that cannot be
    // read, 4.
    EXPECT_EQ(Ctl({"compare", good.string()}).status, 2);
    const CommandResult none = Ctl({"compare", good.string(), good.string()});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "0 exchanges in A, 0 in B: 0 the same\n");
    // Now the file has no bytes at all. Unlike the heading alone, that fits neither format, so it
    // is refused and not counted as 0 exchanges.
    std::ofstream(bad, std::ios::trunc) << "";
    const CommandResult empty = Ctl({"compare", good.string(), bad.string()});
    EXPECT_EQ(empty.status, 4);
    EXPECT_EQ(empty.err, "morvanectl: " + bad.string() +
                             ": empty: neither a recording of morvanectl record nor a log of "
                             "watch --json\n");
}

// Two logs of `count` exchanges whose results all differ, written into `dir`.
std::pair<fs::path, fs::path> Logs(const fs::path& dir, int count) {
    const fs::path a = dir / "a.json", b = dir / "b.json";
    std::ofstream outA(a), outB(b);
    for (int k = 0; k < count; ++k) {
        // Four backslashes here are two in the file and one once the JSON is read: for k = 0 the
        // command is FileLoad,004,C:\s\0.lst. The number keeps the commands distinct.
        const std::string line = "{\"command\":\"FileLoad,004,C:\\\\s\\\\" + std::to_string(k) +
                                 ".lst\",\"busy_ms\":1,"
                                 "\"busy_gone_ms\":3,\"status_ms\":2,\"status\":";
        // The times are equal in both logs, so each pair differs in its answer alone, 4 against 7.
        outA << line << "\"4\",\"result\":4}\n";
        outB << line << "\"7\",\"result\":7}\n";
    }
    // Both streams close as the function returns, so the caller finds complete files.
    return {a, b};
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so comparing with
// an earlier, non-empty text also catches a session that was deleted.
std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name left in `dir`.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// One way to name a session as the page to write. PrintTo makes a failing case show its name in
// place of the raw bytes of the struct.
struct OntoCase {
    const char* name;
    friend void PrintTo(const OntoCase& c, std::ostream* out) { *out << c.name; }
    // The --html given, made from the two sessions' paths in `dir` (a link made there first).
    std::function<std::string(const fs::path& dir, const fs::path& a, const fs::path& b)> html;
};

class PageOnto : public ::testing::TestWithParam<OntoCase> {};

// A page is never written onto a session it compares, however it names it, --overwrite or not:
// a usage error, and both files as they were.
TEST_P(PageOnto, ASessionIsAUsageError) {
    const morvane::test::TempDir dir;
    const auto [a, b] = Logs(dir.path(), 3);
    const std::string html = GetParam().html(dir.path(), a, b);
    // Taken after html() has run, because some cases create a link in the folder, and that link
    // belongs to the expected names.
    const std::vector<std::string> before = Names(dir.path());
    const std::string textA = Text(a), textB = Text(b);
    // --overwrite permits replacing an existing page but never a session. Both passes use the same
    // files, so the first must leave them intact for the second.
    for (const bool overwrite : {false, true}) {
        std::vector<std::string> args = {"compare", a.string(), b.string(), "--html", html};
        if (overwrite) {
            args.push_back("--overwrite");
        }
        const CommandResult onto = Ctl(args);
        EXPECT_EQ(onto.status, 2) << onto.err;
        // Empty output shows that the refusal comes before any comparison is printed.
        EXPECT_EQ(onto.out, "");
        EXPECT_EQ(Text(a), textA);
        EXPECT_EQ(Text(b), textB);
        EXPECT_EQ(Names(dir.path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compare, PageOnto,
    ::testing::Values(OntoCase{"A", [](const fs::path&, const fs::path& a,
                                       const fs::path&) { return a.string(); }},
                      OntoCase{"B", [](const fs::path&, const fs::path&,
                                       const fs::path& b) { return b.string(); }},
                      OntoCase{
                          "AByAnotherPath",
                          [](const fs::path& dir, const fs::path& a, const fs::path&) {
                              // For a folder /tmp/x this gives /tmp/x/./../x/a.json: the same file
                              // under different text, which a comparison of the path strings would
                              // miss.
                              return (dir / "." / ".." / dir.filename() / a.filename()).string();
                          }},
                      OntoCase{"BThroughALink",
                               [](const fs::path& dir, const fs::path&, const fs::path& b) {
                                   // The name page.html is not a session's; only following the
                                   // link shows that writing there would hit B.
                                   fs::create_symlink(b, dir / "page.html");
                                   return (dir / "page.html").string();
                               }},
                      OntoCase{"AByAHardLink",
                               [](const fs::path& dir, const fs::path& a, const fs::path&) {
                                   // A hard link has no target to follow. Both names belong to one
                                   // file, so only comparing the files' identity finds the match.
                                   fs::create_hard_link(a, dir / "page.html");
                                   return (dir / "page.html").string();
                               }},
                      OntoCase{"AFolderLinkedToTheSessions",
                               [](const fs::path& dir, const fs::path& a, const fs::path&) {
                                   // The link points back at the folder that holds it, so the
                                   // session is reached through a linked parent while the last
                                   // part of the path is an ordinary file.
                                   fs::create_directory_symlink(dir, dir / "linked");
                                   return (dir / "linked" / a.filename()).string();
                               }}),
    morvane::test::ByName());

// Each exit status says one thing: what was found, a usage error, a session not read, and a
// page or output not written with the comparison kept; help names them and the limits.
TEST(CompareStatus, SaysWhatHappened) {
    const morvane::test::TempDir dir;
    const auto [a, b] = Logs(dir.path(), 2);
    const std::string summary = "2 exchanges in A, 2 in B: 0 the same, 2 changed\n";
    const CommandResult same = Ctl({"compare", a.string(), a.string()});
    EXPECT_EQ(same.status, 0) << same.err;

    const std::string page = (dir.path() / "page.html").string();
    // Any content will do: it shows that without --overwrite the existing page is refused and left
    // untouched.
    std::ofstream(page) << "kept";
    const CommandResult there = Ctl({"compare", a.string(), b.string(), "--html", page});
    EXPECT_EQ(there.status, 2) << there.err;
    EXPECT_NE(there.err.find("--overwrite"), std::string::npos) << there.err;
    EXPECT_EQ(Text(page), "kept");
    const CommandResult replaced =
        Ctl({"compare", a.string(), b.string(), "--html", page, "--overwrite"});
    EXPECT_EQ(replaced.status, 1) << replaced.err;
    // The changed exchanges are printed first and the summary last, so only the tail of the output
    // is compared.
    EXPECT_EQ(replaced.out.substr(replaced.out.size() - summary.size()), summary);
    EXPECT_EQ(Text(page).rfind("<!DOCTYPE html>", 0), 0u);

    // A page that cannot be written: the comparison stands, and its own status says so.
    const std::string nowhere = (dir.path() / "no folder" / "page.html").string();
    // The parent folder does not exist, so the page cannot be created. Status 7 then takes the
    // place of the 1 that the two differences would give, while the comparison is still printed in
    // full.
    const CommandResult unwritten = Ctl({"compare", a.string(), b.string(), "--html", nowhere});
    EXPECT_EQ(unwritten.status, 7) << unwritten.err;
    EXPECT_EQ(unwritten.out.substr(unwritten.out.size() - summary.size()), summary);
    EXPECT_NE(unwritten.err.find("cannot write " + nowhere), std::string::npos) << unwritten.err;
    // The same for an output that cannot be written.
    const CommandResult full =
        morvane::test::RunCommand({"/bin/sh", "-c", "exec \"$0\" compare \"$1\" \"$2\" > /dev/full",
                                   MORVANECTL, a.string(), b.string()});
    // On Linux, writes to /dev/full fail as if the disk were full. The shell is there only to
    // redirect the output, and again 7 outranks the 1 for differences.
    EXPECT_EQ(full.status, 7) << full.err;
    EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;

    const CommandResult help = Ctl({"compare", "--help"});
    for (const char* said : {"64 MiB", "standard input", "1: something does", "2: a usage error",
                             "4: a session cannot be read", "7: the page or the output"}) {
        EXPECT_NE(help.out.find(said), std::string::npos) << said << " in\n" << help.out;
    }
}

// "-" is standard input, for one of the two; a name's marks are shown, not obeyed.
TEST(CompareInput, ReadsStandardInputAndShowsNamesAsTheirBytesSay) {
    const morvane::test::TempDir dir;
    const auto [a, b] = Logs(dir.path(), 2);
    // In the shell's command $0 is morvanectl, $1 is B and $2 is A. A therefore arrives on
    // standard input as the first session, and the results read 4 -> 7 and not the reverse.
    const CommandResult piped =
        morvane::test::RunCommand({"/bin/sh", "-c", "exec \"$0\" compare - \"$1\" < \"$2\"",
                                   MORVANECTL, b.string(), a.string()});
    EXPECT_EQ(piped.status, 1) << piped.err;
    EXPECT_NE(piped.out.find("FileLoad,004,C:\\s\\0.lst: 4 -> 7"), std::string::npos) << piped.out;
    // Standard input can be read through only once, so it cannot serve as both sessions.
    EXPECT_EQ(Ctl({"compare", "-", "-"}).status, 2);
    const CommandResult emptyInput = Ctl({"compare", "-", a.string()});  // no standard input
    // Empty input is treated like an empty file, with "standard input" in the message where a path
    // would stand.
    EXPECT_EQ(emptyInput.status, 4);
    EXPECT_NE(emptyInput.err.find("standard input: empty"), std::string::npos) << emptyInput.err;

    // The three bytes are UTF-8 for U+202E, which makes a terminal show what follows from right to
    // left, so that nosj.a would look like a.json. No such file is created; the error must spell
    // the mark out as <U+202E>.
    const std::string backwards = (dir.path() / "\xE2\x80\xAEnosj.a").string();
    const CommandResult named = Ctl({"compare", backwards, a.string()});
    EXPECT_EQ(named.status, 4);
    EXPECT_NE(named.err.find("<U+202E>nosj.a: no such file"), std::string::npos) << named.err;
}

struct StopCase {
    const char* name;
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
    int signal;
};

class CompareStopped : public ::testing::TestWithParam<StopCase> {};

// Ctrl+C, SIGTERM or a closed terminal while the page is written: the half-written page goes
// with the process, and nothing is left in its place.
TEST_P(CompareStopped, WhileWritingThePageLeavesNothing) {
    const morvane::test::TempDir dir;
    // Many exchanges make a long page, which gives the test time to stop the process before the
    // page is finished.
    const auto [a, b] = Logs(dir.path(), 5000);
    const fs::path pages = dir.path() / "pages";
    bool caught = false;
    // Stopping the process in the middle of a write is a race, so up to ten attempts are made,
    // each in a fresh folder, until one succeeds.
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        fs::remove_all(pages);
        fs::create_directory(pages);
        const int events = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(events, 0);
        // The watch has to be in place before the process starts, or the file could be created
        // unseen and poll would wait out its whole minute.
        ASSERT_GE(inotify_add_watch(events, pages.c_str(), IN_CREATE), 0);
        // exec replaces the shell with morvanectl under the same process id, so the signals below
        // reach morvanectl itself and not a shell in front of it.
        ChildProcess compare({"/bin/sh", "-c",
                              "exec \"$0\" compare \"$1\" \"$2\" --html \"$3\" >/dev/null",
                              MORVANECTL, a.string(), b.string(), (pages / "page.html").string()});
        // The page's partial file is made: stop the process there, if it is still at it.
        pollfd made{events, POLLIN, 0};
        ASSERT_EQ(poll(&made, 1, 60000), 1) << "no page was begun";
        // Freezes the process before the folder is listed, so that it does not go on writing while
        // the test decides whether it was caught.
        kill(compare.pid(), SIGSTOP);
        close(events);
        const std::vector<std::string> writing = Names(pages);
        // A single name with .partial- in it means that the page is still unfinished. If page.html
        // is there already, this attempt came too late.
        caught = writing.size() == 1 && writing[0].find(".partial-") != std::string::npos;
        // A catchable signal sent to a stopped process stays pending and is delivered when SIGCONT
        // wakes it, so the process gets no chance to finish the page in between. A missed attempt
        // is simply killed.
        kill(compare.pid(), caught ? GetParam().signal : SIGKILL);
        kill(compare.pid(), SIGCONT);
        const auto status = compare.waitExit(std::chrono::seconds(60));
        if (caught) {
            // The status follows the shell's convention of 128 plus the signal's number: SIGINT is
            // 2 and gives 130, SIGTERM is 15 and gives 143.
            EXPECT_EQ(status, 128 + GetParam().signal);
            EXPECT_EQ(Names(pages), std::vector<std::string>{});
        }
    }
    // Without this check, ten missed attempts would pass although no stop had been tested.
    EXPECT_TRUE(caught) << "the page was written each time before the process could be stopped";
}

INSTANTIATE_TEST_SUITE_P(Signals, CompareStopped,
                         ::testing::Values(StopCase{"CtrlC", SIGINT},
                                           StopCase{"Terminated", SIGTERM},
                                           StopCase{"TerminalClosed", SIGHUP}),
                         morvane::test::ByName());

}  // namespace
