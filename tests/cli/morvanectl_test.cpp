// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "exchange_fixture.h"
#include "morvanectl_run.h"
#include "param_name.h"
#include "stand_in_host.h"
#include "subcommands.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::CommandResult;

using morvane::test::Ctl;
using morvane::test::kDir;

class Morvanectl : public morvane::test::StandInHostTest {
protected:
    Morvanectl() : StandInHostTest(kDir, HOSTSIM) {}
};

// With the directory gone, a call that wrote a command would end in -3, as Open does in
// FailuresSayWhy. Status 0 and an empty stderr therefore show that the version comes from the
// library alone.
TEST_F(Morvanectl, DllVersionNeedsNoHostAndNoDirectory) {
    fs::remove_all(kDir);
    const CommandResult result = Ctl({"dll-version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "DLL software version = 1.00\n");
    EXPECT_EQ(result.err, "");
}

// One morvanectl run in the session. `progress` is compared only with the start of stderr,
// `result` with the whole of stdout.
struct Step {
    const char* name;
    std::vector<std::string> args;
    const char* progress;  // stderr
    const char* result;    // stdout
    int status;
};

// The order of the rows matters, because each result depends on the host state left by those
// before it. Load needs the Open above it, so the first try gives -2. The counts then build up: 4
// entries loaded, 2 appended make 6, the CSV import brings 9. Export and save report those 9, and
// loading the saved file gives 9 again, not 18, since a load replaces the list. The second close
// finds no session and gives -2.
const Step kSession[] = {
    {"SwVersion",
     {"sw-version"},
     "Getting Morvane SW version ....\n",
     "Qor Morvane software version = 01.02.03\n",
     0},
    {"LoadWithoutSession",
     {"load", "C:\\mva\\Scripts\\testload.lst"},
     "Loading [C:\\mva\\Scripts\\testload.lst] .....\n",
     "Fileload - Error code -2 [QOR_MORVANE_ACTION_NOT_ALLOWED]\n",
     1},
    {"Open", {"open"}, "Opening ....\n", "Open = 0\n", 0},
    {"Load",
     {"load", "C:\\mva\\Scripts\\testload.lst"},
     "Loading [C:\\mva\\Scripts\\testload.lst] .....\n",
     "Fileload C:\\mva\\Scripts\\testload.lst = 4\n",
     0},
    {"Append",
     {"append", "C:\\mva\\Scripts\\testappend.lst"},
     "Append [C:\\mva\\Scripts\\testappend.lst] .....\n",
     "FileAppend C:\\mva\\Scripts\\testappend.lst = 6\n",
     0},
    {"CsvImport",
     {"csv-import", "C:\\mva\\Scripts\\testcsv.csv", "12"},
     "CSV Import [C:\\mva\\Scripts\\testcsv.csv] Logical Address 12  .....\n",
     "CSVImport C:\\mva\\Scripts\\testcsv.csv, la= 12 => 9\n",
     0},
    {"CsvImportMissingFile",
     {"csv-import", "--raw-path", "p", "12"},
     "CSV Import [p] Logical Address 12  .....\n",
     "CSVImport - Error code -1 [QOR_MORVANE_NOT_FOUND]\n",
     1},
    {"CsvImportBadAddress",
     {"csv-import", "C:\\mva\\Scripts\\testcsv.csv", "-5"},
     "CSV Import [C:\\mva\\Scripts\\testcsv.csv] Logical Address -5  .....\n",
     "CSVImport - Error code -7 [QOR_MORVANE_INVALID_VALUE]\n",
     1},
    {"XmlExport",
     {"xml-export", "C:\\mva\\Scripts\\testxml.xml"},
     "XML Export [C:\\mva\\Scripts\\testxml.xml] .....\n",
     "XMLExport C:\\mva\\Scripts\\testxml.xml = 9\n",
     0},
    {"Save",
     {"save", "C:\\mva\\Scripts\\testsave.lst"},
     "Saving [C:\\mva\\Scripts\\testsave.lst] .....\n",
     "FileSave C:\\mva\\Scripts\\testsave.lst = 9\n",
     0},
    {"Code",
     {"--code", "load", "C:\\mva\\Scripts\\testsave.lst"},
     "Loading [C:\\mva\\Scripts\\testsave.lst] .....\n",
     "9\n",
     0},
    {"ClearAll", {"clear-all"}, "Clearing All ....\n", "Clear All = 0\n", 0},
    {"Close", {"close"}, "Closing ....\n", "Close = 0\n", 0},
    {"CodeOfAFailure", {"--code", "close"}, "Closing ....\n", "-2\n", 1},
    {"DllVersion", {"dll-version"}, "", "DLL software version = 1.00\n", 0},
};

// One host serves all the steps: every step is a new morvanectl process, so the session and its
// entries can live only on the host's side.
TEST_F(Morvanectl, ASessionThroughEverySubcommand) {
    auto host = Start();
    for (const Step& step : kSession) {
        SCOPED_TRACE(step.name);
        const CommandResult result = Ctl(step.args);
        // A failure adds what the host said after the progress line.
        EXPECT_EQ(result.err.substr(0, std::string(step.progress).size()), step.progress);
        // The whole of stdout is compared, so an explanation that strayed from stderr into stdout
        // would fail here.
        EXPECT_EQ(result.out, step.result);
        EXPECT_EQ(result.status, step.status);
    }
}

// Covers a code that has a name and one that has none: -6 prints its name, -9 falls back to
// "Unknown error". Both still exit with 1. Each host sits in its own block, so the first is
// finished with before the second starts on the same directory.
TEST_F(Morvanectl, ForcedErrorCodesReachTheirLines) {
    {
        auto host = Start({"--force-code", "-6"});
        const CommandResult result = Ctl({"close"});
        EXPECT_EQ(result.out, "Close - Error code -6 [QOR_MORVANE_COMMAND_BUSY]\n");
        EXPECT_EQ(result.status, 1);
    }
    {
        auto host = Start({"--force-code", "-9"});
        const CommandResult result = Ctl({"xml-export", "C:\\x.xml"});
        EXPECT_EQ(result.out, "XMLExport - Error code -9 [Unknown error]\n");
        EXPECT_EQ(result.status, 1);
    }
}

// Two clients that call at the same moment take turns at the directory: each gets its own
// answer, round after round.
TEST_F(Morvanectl, TwoProcessesAtOnceEachGetTheirOwnAnswer) {
    // The 200 ms of busy time stretches each exchange, so that the two processes really do
    // overlap.
    auto host = Start({"--busy-ms", "200"});
    // A load is refused without a session, so this must succeed before any round is worth running.
    ASSERT_EQ(Ctl({"open"}).status, 0);
    const morvane::test::TempDir scripts;
    const std::string two = (scripts.path() / "two.lst").string();
    const std::string five = (scripts.path() / "five.lst").string();
    // The two files differ in length so that the answers can be told apart: 2 belongs to the first
    // client and 5 to the second. A swapped or shared answer would show up as the wrong number.
    morvane::test::WriteAll(two, "1,A\n2,B\n");
    morvane::test::WriteAll(five, "1,A\n2,B\n3,C\n4,D\n5,E\n");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Both children are started before either is waited for; waiting for the first one here
        // would put the calls one after the other and test nothing.
        morvane::test::ChildProcess first({MORVANECTL, "load", two});
        morvane::test::ChildProcess second({MORVANECTL, "load", five});
        EXPECT_EQ(first.waitExit(std::chrono::seconds(20)), 0);
        EXPECT_EQ(second.waitExit(std::chrono::seconds(20)), 0);
        // Both children were already waited for, so one second is enough for the line to be found.
        EXPECT_TRUE(first.waitForLine("Fileload " + two + " = 2", std::chrono::seconds(1)));
        EXPECT_TRUE(second.waitForLine("Fileload " + five + " = 5", std::chrono::seconds(1)));
    }
}

// Every line of `text` matches its pattern, in order, and there are no other lines.
void ExpectLines(const std::string& text, const std::vector<std::string>& patterns) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // ASSERT leaves only this helper, not the calling test. It has to come before the loop, which
    // indexes both vectors by the same `i` and would run past the shorter one.
    ASSERT_EQ(lines.size(), patterns.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(morvane::test::MatchesWhole(lines[i], patterns[i]))
            << "line " << i << ": " << lines[i] << "\n  pattern: " << patterns[i];
    }
}

// Each pattern matches a whole line, in this order; other lines may stand between them.
void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& patterns) {
    std::istringstream in(text);
    std::size_t next = 0;
    // `next` is tested before a line is read, which keeps patterns[next] in range once all have
    // matched. A line is used for one pattern at most, and the search never goes back: for
    // patterns A, B and the lines B, A, only A matches and `next` stays at 1.
    for (std::string line; next < patterns.size() && std::getline(in, line);) {
        if (morvane::test::MatchesWhole(line, patterns[next])) {
            ++next;
        }
    }
    // On failure `next` is the index of the first pattern that found no line, which is the one the
    // message names.
    EXPECT_EQ(next, patterns.size())
        << "no line matches " << patterns[std::min(next, patterns.size() - 1)] << " in order:\n"
        << text;
}

// A plain TEST without the fixture: these lines need no host, and the directory is printed as
// configured, whether or not anything serves it.
TEST(MorvanectlVersion, NamesTheToolTheLibraryAndTheDirectory) {
    const CommandResult result = Ctl({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("morvanectl ") + MORVANE_VERSION +
                              "\nQorSLIMbusMorvane_IF library 1.00\n"
                              "exchange directory " +
                              kDir.string() + "\n");
}

TEST_F(Morvanectl, VerboseTracesTheExchangeAndShowsTheHostsMessage) {
    auto host = Start();
    morvane::test::TempDir tmp;  // where the private trace lies, and is removed from
    // TMPDIR points the private trace into `tmp`, which starts out empty, so that the last check
    // of this test can tell whether the trace was removed.
    const CommandResult result = morvane::test::RunCommand(
        {MORVANECTL, "sw-version", "-v"}, {"TMPDIR=" + tmp.path().string(), "MORVANE_TRACE="});
    EXPECT_EQ(result.status, 0);
    // The status line carries the version as one number, a byte for each part: 1 * 65536 + 2 * 256
    // + 3 = 66051, printed as 01.02.03.
    EXPECT_EQ(result.out, "Qor Morvane software version = 01.02.03\n");
    // A host that answers at once: the lines docs/using.md shows, in order. Removals may fall on
    // either side of the call's end; the stamps are only loosely bounded, since a loaded machine
    // may be late by far more than a look.
    const std::string stamp = "morvanectl: \\+\\d+\\.\\d{3} s  ";
    // The patterns are regular expressions, so dots and plus signs are escaped, and the directory
    // goes through LiteralPattern because its path may hold such characters too.
    ExpectLinesInOrder(
        result.err,
        {"Getting Morvane SW version \\.\\.\\.\\.",
         stamp + "exchange directory " + morvane::test::LiteralPattern(kDir.string()),
         stamp + "command file written: \"GetSWVersion,003\"",
         stamp + "status file appeared: \"66051\"", stamp + "call returned 66051",
         "morvanectl: the library's own account, from its trace:",
         stamp + "wrote the command \"GetSWVersion,003\"", stamp + "look 1: status present",
         stamp + "look 2: busy absent", stamp + "returned 66051, from the status line \"66051\"",
         "morvanectl: the host says: Morvane stand-in host 1\\.2\\.3"});
    // ExpectLinesInOrder lets extra lines pass, so a needless third look has to be ruled out
    // separately.
    EXPECT_EQ(result.err.find("look 3"), std::string::npos) << result.err;
    // The library's look 1 comes one interval after the start, never before it.
    const auto look = morvane::test::SearchPattern(result.err, "\\+(\\d+\\.\\d{3}) s  look 1:");
    // ASSERT, because the next line reads the match and there would be nothing to read without
    // one.
    ASSERT_TRUE(look);
    // The bound is one-sided: a loaded machine can make the look later but not earlier. The first
    // group is the stamp in seconds, such as "0.200".
    EXPECT_GE(std::stod((*look)[1]), 0.19);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the private trace is removed";
}

// A trace the user keeps gets morvanectl's line too, and -v finds its own among the others.
TEST_F(Morvanectl, VerboseReadsItsOwnLineFromTheUsersTrace) {
    auto host = Start();
    morvane::test::TempDir tmp;
    const fs::path trace = tmp.path() / "mine.jsonl";
    // A foreign line with the same function and command as the close below, but with the result
    // -9. If -v picked its line by command alone and took the first, it would report -9 instead of
    // 0.
    const std::string other =
        R"({"trace":1,"pid":1,"thread":1,"function":"QorSLIMbusMVClose","directory":"/x/",)"
        R"("command":"Close,002","called_ms":0,"looks":[],"result":-9,"returned_ms":0})"
        "\n";
    morvane::test::WriteAll(trace, other);
    const std::vector<std::string> env = {"MORVANE_TRACE=" + trace.string()};
    // Run without -v: the user's trace must gain a line for this call as well, which the search
    // for "Open,001" below confirms.
    const CommandResult plain = morvane::test::RunCommand({MORVANECTL, "open"}, env);
    EXPECT_EQ(plain.status, 0);
    const CommandResult verbose = morvane::test::RunCommand({MORVANECTL, "-v", "close"}, env);
    EXPECT_EQ(verbose.status, 0);
    ExpectLinesInOrder(verbose.err, {"morvanectl: the library's own account, from its trace:",
                                     ".*wrote the command \"Close,002\"",
                                     ".*returned 0, from the status line \"0\""});
    const std::string text = morvane::test::ReadAll(trace);
    // The earlier content must still stand, byte for byte, at the front: the file is appended to,
    // not truncated or rewritten.
    EXPECT_EQ(text.substr(0, other.size()), other);
    // Three lines in all: the foreign one, the open and the close. A fourth would mean that -v had
    // left something of its own in the user's file.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_NE(text.find("\"command\":\"Open,001\""), std::string::npos) << text;
}

// Three failures with three different explanations. The order matters: the first call needs the
// directory but no host, the second a running host, and the directory is removed only once that
// host's block has ended.
TEST_F(Morvanectl, FailuresSayWhy) {
    {
        // Nothing reads the command, so the library waits its time out and returns -4; morvanectl
        // turns this into the line about no host having answered.
        const CommandResult noHost = Ctl({"close"});
        EXPECT_EQ(noHost.status, 1);
        EXPECT_EQ(noHost.out, "Close - Error code -4 [QOR_MORVANE_FILE_READ_ERROR]\n");
        ExpectLines(noHost.err,
                    {"Closing \\.\\.\\.\\.", "morvanectl: no host answered within about 2 s in " +
                                                 morvane::test::LiteralPattern(kDir.string())});
    }
    {
        auto host = Start();
        // No Open was sent, so the host refuses for want of a session; its own message, not a
        // guess about the missing file, is what the user must see.
        const CommandResult refused = Ctl({"load", "C:\\missing.lst"});
        EXPECT_EQ(refused.status, 1);
        ExpectLines(refused.err, {"Loading \\[C:\\\\missing\\.lst\\] \\.\\.\\.\\.\\.",
                                  "morvanectl: the host says: no session: send Open first"});
    }
    fs::remove_all(kDir);
    const CommandResult noDirectory = Ctl({"open"});
    EXPECT_EQ(noDirectory.out, "Open - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]\n");
    // ExpectLines also rejects surplus lines, so the tool must give this one reason and not add
    // that no host answered.
    ExpectLines(noDirectory.err,
                {"Opening \\.\\.\\.\\.", "morvanectl: cannot write a command into " +
                                             morvane::test::LiteralPattern(kDir.string()) +
                                             ": No such file or directory"});
}

// Giving up is neither success nor a library error, so it has a status of its own, 3, and stdout
// stays empty because there is no result to print.
TEST_F(Morvanectl, TimeoutGivesUpWithStatusThreeAndLeavesTheCommand) {
    auto host = Start({"--busy-forever"});
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = Ctl({"--timeout", "1", "open"});
    // The busy host would be waited for without limit: the second given, not the call, ends it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, morvane::test::kEventBudget);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    ExpectLines(result.err, {"Opening \\.\\.\\.\\.",
                             "morvanectl: gave up waiting after 1 s; the command file stays in " +
                                 morvane::test::LiteralPattern(kDir.string())});
    // Checks that the message tells the truth: the command is still there, and a host may yet act
    // on it.
    EXPECT_TRUE(morvane::test::Exists(kDir / "__MV_cmd.txt"));
}

// Global options must be understood on both sides of the subcommand. The last call adds the hard
// case: "-5" starts like an option but must be taken as ADDRESS, while "--code" after it is still
// an option.
TEST_F(Morvanectl, OptionsComeBeforeOrAfterTheSubcommand) {
    auto host = Start();
    EXPECT_EQ(Ctl({"--code", "sw-version"}).out, "66051\n");
    EXPECT_EQ(Ctl({"sw-version", "--code"}).out, "66051\n");
    const CommandResult negative = Ctl({"csv-import", "--raw-path", "x.csv", "-5", "--code"});
    // Only the first line is compared, since what follows depends on the host's answer. With no
    // newline at all, npos + 1 wraps to 0 and the empty string fails the comparison.
    EXPECT_EQ(negative.err.substr(0, negative.err.find('\n') + 1),
              "CSV Import [x.csv] Logical Address -5  .....\n");
}

// One command line that must be refused. `message` is a fragment, so the rest of the wording can
// change without touching the table.
struct Usage {
    const char* name;
    friend void PrintTo(const Usage& u, std::ostream* out) { *out << u.name; }
    std::vector<std::string> args;
    const char* message;  // part of stderr
};

// Does not use the host fixture: arguments are refused before any exchange, so neither a host nor
// a directory is needed.
class MorvanectlUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(MorvanectlUsage, IsRefusedWithStatusTwoAndNoCall) {
    const CommandResult result = Ctl(GetParam().args);
    EXPECT_EQ(result.status, 2);
    // A call that had gone through would have printed its result line here.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

// The address rows separate text that is no decimal number ("12abc", "0x10") from one that is but
// does not fit: 99999999999 is above 2147483647, the largest 32-bit int, and gets a message of its
// own. "nan" deserves its row because every ordered comparison with NaN is false, so a check that
// only rejects values below or above the limits would let it through. "1e10" is a valid number,
// but above 86400.
INSTANTIATE_TEST_SUITE_P(
    Errors, MorvanectlUsage,
    ::testing::Values(
        Usage{"NoSubcommand", {}, "subcommand is required"},
        Usage{"UnknownSubcommand", {"launch"}, "launch"}, Usage{"MissingPath", {"load"}, "PATH"},
        Usage{"MissingAddress", {"csv-import", "p"}, "ADDRESS"},
        Usage{"AddressWithLetters",
              {"csv-import", "p", "12abc"},
              "ADDRESS must be a decimal integer"},
        Usage{"HexAddress", {"csv-import", "p", "0x10"}, "ADDRESS must be a decimal integer"},
        Usage{"AddressOutOfRange",
              {"csv-import", "p", "99999999999"},
              "morvanectl: ADDRESS 99999999999 is out of range"},
        Usage{"ExtraArgument", {"open", "now"}, "now"},
        Usage{"TimeoutZero", {"--timeout", "0", "open"}, "--timeout must be a number of seconds"},
        Usage{"TimeoutNegative",
              {"--timeout", "-1", "open"},
              "above 0 and at most 86400, got \"-1\""},
        Usage{"TimeoutWord", {"--timeout", "abc", "open"}, "got \"abc\""},
        Usage{"TimeoutNan", {"--timeout", "nan", "open"}, "got \"nan\""},
        Usage{"TimeoutInfinite", {"--timeout", "inf", "open"}, "got \"inf\""},
        Usage{"TimeoutTooLong", {"--timeout", "1e10", "open"}, "got \"1e10\""},
        Usage{"TimeoutEmpty", {"--timeout", "", "open"}, "got \"\""}),
    morvane::test::ByName());

TEST(MorvanectlHelp, ExplainsEverySubcommand) {
    const CommandResult top = Ctl({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* name : {"open", "close", "sw-version", "dll-version", "clear-all", "load",
                             "save", "append", "csv-import", "xml-export"}) {
        EXPECT_NE(top.out.find(name), std::string::npos) << name;
    }
    // Help must win over the check for required arguments: neither PATH nor ADDRESS is given, yet
    // the status is 0 and not 2.
    const CommandResult sub = Ctl({"csv-import", "--help"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("ADDRESS"), std::string::npos);
}

// The help says each exit status as its row does, and the library's wait as its constants make
// it.
TEST(MorvanectlHelp, SaysEachExitStatusFromItsRow) {
    // Help text is wrapped, so a phrase may be split across two lines. Each newline becomes
    // exactly one blank; a phrase continued on an indented line would therefore still not be
    // found.
    const auto flat = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    const std::string top = flat(Ctl({"--help"}).out);
    // The rows come from the table in the header, so a new exit status is checked here without a
    // change to this test, as long as the help prints it as number, blank, meaning.
    for (const auto& row : morvane::cli::kExitMeanings) {
        const std::string said = std::to_string(row.status) + " " + row.meaning;
        EXPECT_NE(top.find(said), std::string::npos) << said << " in\n" << top;
    }
    // The 2 s and the 86400 are written out here, so changing either limit means changing these
    // lines too.
    EXPECT_NE(top.find("waits up to 2 s for the busy file"), std::string::npos) << top;
    EXPECT_NE(top.find("at most 86400 (exit status 3)"), std::string::npos) << top;
    const std::string checkHost = flat(Ctl({"check-host", "--help"}).out);
    // check-host lists its own statuses in another form, with a colon after the number.
    for (const auto& row : morvane::cli::kCheckHostExits) {
        const std::string said = std::to_string(row.status) + ": " + row.meaning;
        EXPECT_NE(checkHost.find(said), std::string::npos) << said << " in\n" << checkHost;
    }
}

// Output that cannot be written is an error, whatever the call gave: a full disk and a closed
// stdout, for a call, a result code, and the tool's own texts.
struct LostOutput {
    const char* name;
    friend void PrintTo(const LostOutput& c, std::ostream* out) { *out << c.name; }
    std::vector<std::string> args;
    const char* redirect;
    const char* reason;
};

// Joins the fixture and the parameter through WithParamInterface. TestWithParam would bring in a
// second ::testing::Test base beside the one Morvanectl already has.
class MorvanectlLostOutput : public Morvanectl, public ::testing::WithParamInterface<LostOutput> {};

TEST_P(MorvanectlLostOutput, IsReportedWithStatusFour) {
    auto host = Start();
    const LostOutput& c = GetParam();
    // After `-c script`, sh takes the next argument as $0 and the rest as "$@", so the script
    // becomes, for example, `exec morvanectl open >&-`. The redirection must be part of the script
    // text, since the shell would pass it on as a plain word otherwise. With exec, the status seen
    // is morvanectl's own.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     std::string("exec \"$0\" \"$@\" ") + c.redirect, MORVANECTL};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandResult result = morvane::test::RunCommand(argv);
    EXPECT_EQ(result.status, 4);
    EXPECT_NE(result.err.find(std::string("morvanectl: write error: ") + c.reason),
              std::string::npos)
        << result.err;
}

// Writing to /dev/full fails with "No space left on device"; `>&-` starts the tool with no stdout
// at all, so a write there meets a bad descriptor. Small outputs may sit in a buffer, so the error
// can first appear at the flush, not at the print.
INSTANTIATE_TEST_SUITE_P(
    Output, MorvanectlLostOutput,
    ::testing::Values(
        LostOutput{"CodeToAFullDisk", {"--code", "sw-version"}, ">/dev/full", "No space left"},
        LostOutput{"ResultLineToAClosedStdout", {"open"}, ">&-", "Bad file descriptor"},
        LostOutput{"DllVersionToAFullDisk", {"dll-version"}, ">/dev/full", "No space left"},
        LostOutput{"VersionToAFullDisk", {"--version"}, ">/dev/full", ""},
        LostOutput{"VersionToAClosedStdout", {"--version"}, ">&-", ""},
        LostOutput{"HelpToAFullDisk", {"--help"}, ">/dev/full", ""}),
    morvane::test::ByName());

// A call given up with --timeout leaves a host at work; the next Open waits for it to finish
// instead of taking its late answer, and the host receives that Open.
TEST_F(Morvanectl, OpenAfterAnAbandonedCallGetsItsOwnAnswer) {
    morvane::test::TempDir scenario;
    morvane::test::WriteAll(scenario.path() / "slow.txt",
                            "GetSWVersion delay-ms=1000 linger-looks=4 execute\n");
    auto host = Start({"--scenario", (scenario.path() / "slow.txt").string()});
    ASSERT_EQ(Ctl({"open"}).status, 0);
    // Gives up after 0.5 s while the host needs a full second, so its answer, 66051, arrives with
    // nobody waiting. An Open that took it would print that number instead of 0.
    EXPECT_EQ(Ctl({"--timeout", "0.5", "sw-version"}).status, 3);
    const CommandResult open = Ctl({"open"});
    EXPECT_EQ(open.out, "Open = 0\n");
    EXPECT_EQ(open.status, 0);
    const CommandResult append = Ctl({"append", "C:\\mva\\Scripts\\testappend.lst"});
    // The file adds 2 entries to an empty list, so the new session really works and is not just
    // reported as open.
    EXPECT_EQ(append.out, "FileAppend C:\\mva\\Scripts\\testappend.lst = 2\n");
    const auto answered = host->answered();
    // Four commands, the abandoned one included: open, sw-version, open, append. Index 2 is thus
    // the second Open, which proves that the host received it. ASSERT guards the indexing.
    ASSERT_EQ(answered.size(), 4u);
    EXPECT_NE(answered[2].find("Open,001"), std::string::npos) << answered[2];
}

// A host still at work after Open's two seconds writes its late status after Open's command,
// and the library reads it as Open's: morvanectl says a busy file stood there as Open began.
TEST_F(Morvanectl, OpenWarnsWhenItMayHaveBorrowedALateAnswer) {
    morvane::test::TempDir scenario;
    // The first Open is answered once, the load only after 4.2 s, and the next Open not at all.
    // Any number that second Open returns must therefore come from the load.
    morvane::test::WriteAll(scenario.path() / "slow.txt",
                            "Open times=1 execute\nFileLoad delay-ms=4200 execute\n"
                            "Open never-answer\n");
    // The load's answer comes 4.2 s after its command: after the Open's two seconds of waiting
    // for the busy file, before its two of waiting for a status, for an Open that starts from
    // 0.2 to 2.2 s after the load's command (a process's start on a busy machine included).
    auto host = Start({"--scenario", (scenario.path() / "slow.txt").string()});
    ASSERT_EQ(Ctl({"open"}).status, 0);
    const CommandResult given = Ctl({"--timeout", "0.5", "load", "C:\\mva\\Scripts\\testload.lst"});
    EXPECT_EQ(given.status, 3);
    // The 20 s is only a guard against a hang, far above the four seconds or so the call may take,
    // so it cannot cut the exchange short.
    const CommandResult open = Ctl({"--timeout", "20", "open"});
    // 4 is the number of entries in testload.lst; an Open answered for itself would give 0.
    EXPECT_EQ(open.out, "Open = 4\n") << "the load's answer, borrowed";
    EXPECT_NE(open.err.find("a busy file stood in " + kDir.string() + " as Open began"),
              std::string::npos)
        << open.err;
    // The warning belongs to that Open alone and must not appear for a later close. Whether the
    // close succeeds is not checked.
    const CommandResult plain = Ctl({"--timeout", "20", "close"});
    EXPECT_EQ(plain.err.find("busy file stood"), std::string::npos) << plain.err;
}

// A host at work that never writes its status: -4 says it showed its busy file.
TEST_F(Morvanectl, MinusFourSaysWhenTheHostShowedItsBusyFile) {
    // The host shows its busy file and then gives text that is no number, so the library has no
    // result to return. The explanation must differ from the one for a directory where no host
    // answered.
    auto host = Start({"--busy-ms", "300", "--raw-status", "no number"});
    const CommandResult result = Ctl({"sw-version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("showed its busy file"), std::string::npos) << result.err;
}

// A FIFO where the status file should be: the call gives up with -4, and the trace, which
// never opens anything but a regular file, ends with it.
TEST_F(Morvanectl, VerboseTraceIgnoresAFifoAtTheStatusPath) {
    // Shared by both threads, hence atomic. It releases the helper thread if morvanectl ends
    // without ever writing a command.
    std::atomic<bool> done{false};
    std::thread brokenHost([&] {
        morvane::test::WaitFor(
            [&] { return done || morvane::test::Exists(kDir / "__MV_cmd.txt"); });
        // Opening a FIFO for reading blocks until a writer opens it, and none ever does here. A
        // tool that simply opened the status path would hang.
        mkfifo((kDir / "__MV_status.txt").c_str(), 0644);
    });
    // Started as a ChildProcess and not through Ctl, so that the wait has a limit and a hang
    // becomes a failed test.
    morvane::test::ChildProcess ctl({MORVANECTL, "-v", "close"});
    const auto status = ctl.waitExit(std::chrono::seconds(20));
    // `done` must be set before the join, or the join could wait for a command file that no longer
    // comes. The join must come before the ASSERT, because leaving the test with a joinable
    // std::thread calls std::terminate.
    done = true;
    brokenHost.join();
    ASSERT_TRUE(status.has_value()) << "morvanectl -v hung on the FIFO";
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(ctl.waitForLine("Close - Error code -4", std::chrono::seconds(1)));
}

// A -3 the host wrote is the host's, not a directory that cannot be written.
TEST_F(Morvanectl, AHostWrittenErrorIsExplainedAsTheHosts) {
    // The same -3 that an unwritable directory gives in FailuresSayWhy, but read here from the
    // host's status. The number alone cannot tell the two apart, so both the right explanation and
    // the absence of the other are checked.
    auto host = Start({"--force-code", "-3"});
    const CommandResult result = Ctl({"save", "/nonexistent-dir/x.lst"});
    EXPECT_EQ(result.out, "FileSave - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]\n");
    EXPECT_NE(result.err.find("morvanectl: the host itself answered -3"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("cannot write a command"), std::string::npos) << result.err;
}

// A relative path names a file where the user stands; --raw-path sends it as typed.
TEST_F(Morvanectl, RelativePathsAreTakenFromTheCurrentDirectory) {
    auto host = Start();
    ASSERT_EQ(Ctl({"open"}).status, 0);
    morvane::test::TempDir folder;
    morvane::test::WriteAll(folder.path() / "a.lst", "1,A\n2,B\n");
    morvane::test::WriteAll(folder.path() / "b.lst", "1,A\n");
    // Here $0 is the folder and "$@" is morvanectl with its arguments. Only the child changes
    // directory, not the test process, and `&&` keeps the tool from running in the wrong place if
    // cd fails.
    const std::vector<std::string> inFolder = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                               folder.path().string(), MORVANECTL};
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = inFolder;
        argv.insert(argv.end(), args.begin(), args.end());
        return morvane::test::RunCommand(argv);
    };
    // The counts add up in one session: a.lst brings 2 entries, and b.lst one more, which makes 3.
    EXPECT_EQ(run({"--code", "append", "a.lst"}).out, "2\n");
    EXPECT_EQ(run({"--code", "append", "./b.lst"}).out, "3\n");
    // Sent as typed, "a.lst" means nothing to a host that was not started in this folder, so the
    // same name that worked above now fails.
    const CommandResult raw = run({"--raw-path", "--code", "append", "a.lst"});
    EXPECT_EQ(raw.status, 1);
    const auto answered = host->answered();
    ASSERT_EQ(answered.size(), 4u);
    // Index 0 is the Open. The blank at the end of the searched text marks where the path stops,
    // so a longer path with the same beginning would not match.
    EXPECT_NE(answered[1].find("FileAppend,006," + (folder.path() / "a.lst").string() + " "),
              std::string::npos)
        << answered[1];
    EXPECT_NE(answered[2].find("FileAppend,006," + (folder.path() / "b.lst").string() + " "),
              std::string::npos)
        << answered[2];
    EXPECT_NE(answered[3].find("FileAppend,006,a.lst "), std::string::npos) << answered[3];
}

// morvanectl prints its lines whole: a long path and one of wide characters keep both the
// whole path and the result.
TEST_F(Morvanectl, LongAndWidePathsArePrintedWhole) {
    auto host = Start();
    ASSERT_EQ(Ctl({"open"}).status, 0);
    morvane::test::TempDir folder;
    fs::path deep = folder.path();
    // Built from 40-character parts, since a single file name is usually limited to 255 bytes. The
    // loop ends with a length from 250 to 290, provided the temporary folder's own path is shorter
    // than 250.
    while (deep.string().size() < 250) {
        deep /= std::string(40, 'd');
    }
    fs::create_directories(deep);
    std::string wide;
    for (int i = 0; i < 40; ++i) {
        wide += "\xE6\x97\xA5";  // 日
    }
    // The first path is exactly 300 bytes long: the 5 taken off are the separator and ".lst", so a
    // `deep` of 260 gets 35 times 'c'. The second is short on screen but not in bytes: 40
    // characters of 3 bytes each make 120, so a limit counted in the wrong unit would cut it.
    for (const std::string& path :
         {(deep / (std::string(300 - deep.string().size() - 5, 'c') + ".lst")).string(),
          (folder.path() / ("x" + wide + ".lst")).string()}) {
        SCOPED_TRACE(path);
        const CommandResult saved = Ctl({"save", path});
        EXPECT_EQ(saved.status, 0);
        // Nothing was loaded in this session, so 0 entries are saved; here 0 is a count and a
        // success.
        EXPECT_EQ(saved.out, "FileSave " + path + " = 0\n");
        EXPECT_EQ(saved.err, "Saving [" + path + "] .....\n");
    }
}

}  // namespace
