#include <gtest/gtest.h>

#include <filesystem>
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
    return morvane::test::RunCommand(args, {"LD_LIBRARY_PATH=" TEST_LIBRARY_DIR});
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
     {"csv-import", "--", "C:\\mva\\Scripts\\testcsv.csv", "-5"},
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
        EXPECT_EQ(result.err, step.progress);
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
        const std::vector<std::string> environment = {"LD_LIBRARY_PATH=" TEST_LIBRARY_DIR};
        morvane::test::ChildProcess first({MORVANECTL, "load", two}, environment);
        morvane::test::ChildProcess second({MORVANECTL, "load", five}, environment);
        EXPECT_EQ(first.waitExit(std::chrono::seconds(20)), 0);
        EXPECT_EQ(second.waitExit(std::chrono::seconds(20)), 0);
        EXPECT_TRUE(first.waitForLine("Fileload " + two + " = 2", std::chrono::seconds(1)));
        EXPECT_TRUE(second.waitForLine("Fileload " + five + " = 5", std::chrono::seconds(1)));
    }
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
