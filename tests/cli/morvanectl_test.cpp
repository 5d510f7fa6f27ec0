#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "exchange_fixture.h"
#include "param_name.h"
#include "stand_in_host.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::CommandResult;

const fs::path kDir = TEST_EXCHANGE_DIR;

CommandResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), MORVANECTL);
    return morvane::test::RunCommand(args);
}

class Morvanectl : public morvane::test::StandInHostTest {
protected:
    Morvanectl() : StandInHostTest(kDir, HOSTSIM) {}
};

TEST_F(Morvanectl, DllVersionNeedsNoHostAndNoDirectory) {
    fs::remove_all(kDir);
    const CommandResult result = Ctl({"dll-version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "DLL software version = 1.00\n");
    EXPECT_EQ(result.err, "");
}

struct Step {
    const char* name;
    std::vector<std::string> args;
    const char* progress;  // stderr
    const char* result;    // stdout
    int status;
};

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
     {"csv-import", "p", "12"},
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

TEST_F(Morvanectl, ASessionThroughEverySubcommand) {
    auto host = Start();
    for (const Step& step : kSession) {
        SCOPED_TRACE(step.name);
        const CommandResult result = Ctl(step.args);
        // A failure adds what the host said after the progress line.
        EXPECT_EQ(result.err.substr(0, std::string(step.progress).size()), step.progress);
        EXPECT_EQ(result.out, step.result);
        EXPECT_EQ(result.status, step.status);
    }
}

TEST_F(Morvanectl, ForcedErrorCodesReachTheirLines) {
    {
        auto host = Start({"--force-code", "-6"});
        const CommandResult result = Ctl({"close"});
        EXPECT_EQ(result.out, "Close - Error code -6 [QOR_MORVANE_COMMAND_BUSY]\n");
        EXPECT_EQ(result.status, 1);
    }
    {
        auto host = Start({"--force-code", "-9"});
        const CommandResult result = Ctl({"xml-export", "x.xml"});
        EXPECT_EQ(result.out, "XMLExport - Error code -9 [Unknown error]\n");
        EXPECT_EQ(result.status, 1);
    }
}

// Two clients that call at the same moment take turns at the directory: each gets its own
// answer, round after round.
TEST_F(Morvanectl, TwoProcessesAtOnceEachGetTheirOwnAnswer) {
    auto host = Start({"--busy-ms", "200"});
    ASSERT_EQ(Ctl({"open"}).status, 0);
    const morvane::test::TempDir scripts;
    const std::string two = (scripts.path() / "two.lst").string();
    const std::string five = (scripts.path() / "five.lst").string();
    morvane::test::WriteAll(two, "1,A\n2,B\n");
    morvane::test::WriteAll(five, "1,A\n2,B\n3,C\n4,D\n5,E\n");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        morvane::test::ChildProcess first({MORVANECTL, "load", two});
        morvane::test::ChildProcess second({MORVANECTL, "load", five});
        EXPECT_EQ(first.waitExit(std::chrono::seconds(20)), 0);
        EXPECT_EQ(second.waitExit(std::chrono::seconds(20)), 0);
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
    ASSERT_EQ(lines.size(), patterns.size()) << text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
            << "line " << i << ": " << lines[i] << "\n  pattern: " << patterns[i];
    }
}

TEST(MorvanectlVersion, NamesTheToolTheLibraryAndTheDirectory) {
    const CommandResult result = Ctl({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "morvanectl 1.0.0\nQorSLIMbusMorvane_IF library 1.00\n"
                          "exchange directory " TEST_EXCHANGE_DIR "\n");
}

TEST_F(Morvanectl, VerboseTracesTheExchangeAndShowsTheHostsMessage) {
    auto host = Start();
    const CommandResult result = Ctl({"sw-version", "-v"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Qor Morvane software version = 01.02.03\n");
    // Progress, the directory, the command, the looks, the status, the end and the message.
    const std::string err = result.err;
    for (const char* pattern :
         {"^Getting Morvane SW version \\.\\.\\.\\.\n",
          "\nmorvanectl: \\+0\\.0\\d\\d s  exchange directory " TEST_EXCHANGE_DIR "\n",
          "\nmorvanectl: \\+\\d\\.\\d{3} s  command file written: \"GetSWVersion,003\"\n",
          "\nmorvanectl: \\+\\d\\.\\d{3} s  status file appeared: \"66051\"\n",
          "\nmorvanectl: \\+0\\.[12]\\d\\d s  look 1: status (present|absent), busy "
          "(present|absent)\n",
          "\nmorvanectl: \\+\\d\\.\\d{3} s  call returned 66051\n",
          "\nmorvanectl: the host says: Morvane stand-in host 1\\.2\\.3\n$"}) {
        EXPECT_TRUE(std::regex_search(err, std::regex(pattern))) << pattern << "\n" << err;
    }
}

TEST_F(Morvanectl, FailuresSayWhy) {
    {
        const CommandResult noHost = Ctl({"close"});
        EXPECT_EQ(noHost.status, 1);
        EXPECT_EQ(noHost.out, "Close - Error code -4 [QOR_MORVANE_FILE_READ_ERROR]\n");
        ExpectLines(noHost.err, {"Closing \\.\\.\\.\\.",
                                 "morvanectl: no host answered within about 2 s in " TEST_EXCHANGE_DIR});
    }
    {
        auto host = Start();
        const CommandResult refused = Ctl({"load", "C:\\missing.lst"});
        EXPECT_EQ(refused.status, 1);
        ExpectLines(refused.err, {"Loading \\[C:\\\\missing\\.lst\\] \\.\\.\\.\\.\\.",
                                  "morvanectl: the host says: no session: send Open first"});
    }
    fs::remove_all(kDir);
    const CommandResult noDirectory = Ctl({"open"});
    EXPECT_EQ(noDirectory.out, "Open - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]\n");
    ExpectLines(noDirectory.err, {"Opening \\.\\.\\.\\.",
                                  "morvanectl: cannot write a command into " TEST_EXCHANGE_DIR
                                  ": No such file or directory"});
}

TEST_F(Morvanectl, TimeoutGivesUpWithStatusThreeAndLeavesTheCommand) {
    auto host = Start({"--busy-forever"});
    const auto start = std::chrono::steady_clock::now();
    const CommandResult result = Ctl({"--timeout", "1", "open"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    ExpectLines(result.err, {"Opening \\.\\.\\.\\.",
                             "morvanectl: gave up waiting after 1 s; the command file stays in "
                             TEST_EXCHANGE_DIR});
    EXPECT_TRUE(morvane::test::Exists(kDir / "__MV_cmd.txt"));
}

TEST_F(Morvanectl, OptionsComeBeforeOrAfterTheSubcommand) {
    auto host = Start();
    EXPECT_EQ(Ctl({"--code", "sw-version"}).out, "66051\n");
    EXPECT_EQ(Ctl({"sw-version", "--code"}).out, "66051\n");
    const CommandResult negative = Ctl({"csv-import", "x.csv", "-5", "--code"});
    EXPECT_EQ(negative.err.substr(0, negative.err.find('\n') + 1),
              "CSV Import [x.csv] Logical Address -5  .....\n");
}

struct Usage {
    const char* name;
    friend void PrintTo(const Usage& u, std::ostream* out) { *out << u.name; }
    std::vector<std::string> args;
    const char* message;  // part of stderr
};

class MorvanectlUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(MorvanectlUsage, IsRefusedWithStatusTwoAndNoCall) {
    const CommandResult result = Ctl(GetParam().args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Errors, MorvanectlUsage,
                         ::testing::Values(Usage{"NoSubcommand", {}, "subcommand is required"},
                                           Usage{"UnknownSubcommand", {"launch"}, "launch"},
                                           Usage{"MissingPath", {"load"}, "PATH"},
                                           Usage{"MissingAddress", {"csv-import", "p"}, "ADDRESS"},
                                           Usage{"AddressWithLetters",
                                                 {"csv-import", "p", "12abc"},
                                                 "ADDRESS must be a decimal integer"},
                                           Usage{"HexAddress",
                                                 {"csv-import", "p", "0x10"},
                                                 "ADDRESS must be a decimal integer"},
                                           Usage{"AddressOutOfRange",
                                                 {"csv-import", "p", "99999999999"},
                                                 "morvanectl: ADDRESS 99999999999 is out of range"},
                                           Usage{"ExtraArgument", {"open", "now"}, "now"}),
                         morvane::test::ByName());

TEST(MorvanectlHelp, ExplainsEverySubcommand) {
    const CommandResult top = Ctl({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char* name : {"open", "close", "sw-version", "dll-version", "clear-all", "load",
                             "save", "append", "csv-import", "xml-export"}) {
        EXPECT_NE(top.out.find(name), std::string::npos) << name;
    }
    const CommandResult sub = Ctl({"csv-import", "--help"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_NE(sub.out.find("ADDRESS"), std::string::npos);
}

}  // namespace
