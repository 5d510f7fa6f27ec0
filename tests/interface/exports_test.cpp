// SPDX-License-Identifier: MIT
// The exported functions through the shared library, with the real 200 ms timing. The library
// build under test has its fixed exchange directory in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "exports_fixture.h"
#include "morvane/constants.h"
#include "param_name.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::Exists;
using morvane::test::Exports;
using morvane::test::InstantHost;
using morvane::test::ReadAll;
using morvane::test::WriteAll;

const fs::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);

TEST_F(Exports, DllVersionNeedsNoHostAndNoDirectory) {
    fs::remove_all(kDir);
    EXPECT_EQ(QorSLIMbusMVGetDLLVersion(), 256);
    EXPECT_FALSE(Exists(kDir));
}

TEST_F(Exports, EveryCommandReachesTheHostAndReturnsItsAnswer) {
    InstantHost host;
    EXPECT_EQ(QorSLIMbusMVOpen(), 100);
    EXPECT_EQ(QorSLIMbusMVClose(), 200);
    EXPECT_EQ(QorSLIMbusMVGetSWVersion(), 300);
    EXPECT_EQ(QorSLIMbusMVFileLoad("l.lst"), 400);
    EXPECT_EQ(QorSLIMbusMVFileSave("s.lst"), 500);
    EXPECT_EQ(QorSLIMbusMVFileAppend("a.lst"), 600);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport("c.csv", 42), 742);
    EXPECT_EQ(QorSLIMbusMVFileXMLExport("x.xml"), 800);
    EXPECT_EQ(QorSLIMbusMVFileClearAll(), 900);
    const std::vector<std::string> commands = host.commands();
    const std::vector<std::string> expected = {"Open,001",
                                               "Close,002",
                                               "GetSWVersion,003",
                                               "FileLoad,004,l.lst",
                                               "FileSave,005,s.lst",
                                               "FileAppend,006,a.lst",
                                               "FileAppend,007,c.csv,42",
                                               "FileXMLExport,008,x.xml",
                                               "FileClearAll,009"};
    EXPECT_EQ(commands, expected);
    // A success leaves no exchange file behind. Where a file held open cannot be removed, this
    // fake host may still be reading the last command file when the library removes it; the
    // library passes over that in silence, and the next exchange removes the file before it
    // writes its own.
    for (const char* name :
         {morvane::kBusyFileName, morvane::kStatusFileName, morvane::kReplyFileName}) {
        EXPECT_FALSE(Exists(kDir / name)) << name;
    }
    if (morvane::test::kOpenFilesCanBeRemoved) {
        EXPECT_FALSE(Exists(kDir / morvane::kCommandFileName));
    }
}

// How long each wait lasts is the engine's, counted in exchange_test.cpp with the exported
// functions' own settings (ShippedContext); here only what the calls leave.
TEST_F(Exports, NoHostGivesReadErrorAndLeavesTheCommand) {
    EXPECT_EQ(QorSLIMbusMVFileClearAll(), QOR_MORVANE_FILE_READ_ERROR);
    EXPECT_EQ(ReadAll(kDir / morvane::kCommandFileName), "FileClearAll,009");
}

TEST_F(Exports, MissingDirectoryGivesWriteErrorAndIsNotMade) {
    fs::remove_all(kDir);
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_FILE_WRITE_ERROR);
    EXPECT_FALSE(Exists(kDir)) << "the library never creates the exchange directory";
}

TEST_F(Exports, OpenClearsALeftoverBusyFileWhereOtherCommandsAreRefused) {
    WriteAll(kDir / morvane::kBusyFileName, "");
    EXPECT_EQ(QorSLIMbusMVClose(), QOR_MORVANE_COMMAND_BUSY);
    InstantHost host;
    EXPECT_EQ(QorSLIMbusMVOpen(), 100);
}

TEST_F(Exports, UnsendableInputIsRefusedWithoutTouchingAFile) {
    WriteAll(kDir / morvane::kStatusFileName, "stale");
    const std::string tooLong(600, 'x');
    EXPECT_EQ(QorSLIMbusMVFileLoad(nullptr), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(QorSLIMbusMVFileCSVImport(nullptr, 3), QOR_MORVANE_INVALID_VALUE);
    EXPECT_EQ(QorSLIMbusMVFileSave(tooLong.c_str()), QOR_MORVANE_INVALID_VALUE);
    EXPECT_FALSE(Exists(kDir / morvane::kCommandFileName));
    EXPECT_EQ(ReadAll(kDir / morvane::kStatusFileName), "stale");
}

// A command text is one line: a path with a line break anywhere is refused before anything is
// written. Every other byte goes through as it is.
struct LineBreak {
    const char* name;
    friend void PrintTo(const LineBreak& c, std::ostream* out) { *out << c.name; }
    const char* path;
};

class ExportsLineBreak : public Exports, public ::testing::WithParamInterface<LineBreak> {};

TEST_P(ExportsLineBreak, IsRefusedWithNothingWritten) {
    const char* path = GetParam().path;
    for (const auto& call : {QorSLIMbusMVFileLoad, QorSLIMbusMVFileSave, QorSLIMbusMVFileAppend,
                             QorSLIMbusMVFileXMLExport}) {
        EXPECT_EQ(call(path), QOR_MORVANE_INVALID_VALUE);
    }
    EXPECT_EQ(QorSLIMbusMVFileCSVImport(path, 3), QOR_MORVANE_INVALID_VALUE);
    EXPECT_FALSE(Exists(kDir / morvane::kCommandFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ExportsLineBreak,
    ::testing::Values(LineBreak{"LfAtTheEnd", "C:\\a.lst\n"},
                      LineBreak{"LfInTheMiddle", "line1\nline2.lst"},
                      LineBreak{"LfAtTheStart", "\na.lst"}, LineBreak{"CrAtTheEnd", "a.lst\r"},
                      LineBreak{"CrInTheMiddle", "a\rb.lst"}, LineBreak{"CrAtTheStart", "\ra.lst"},
                      LineBreak{"CrLfSmugglingACommand", "C:\\a.lst\r\nClose,002"},
                      LineBreak{"CrLfAtTheStart", "\r\na.lst"},
                      LineBreak{"CrLfAtTheEnd", "a.lst\r\n"}),
    morvane::test::ByName());

TEST_F(Exports, TabsCommasAndPercentsGoThroughAsTheyAre) {
    InstantHost host;
    EXPECT_EQ(QorSLIMbusMVFileLoad("a\tb,c%d\"e\".lst"), 400);
    EXPECT_EQ(host.commands(), std::vector<std::string>{"FileLoad,004,a\tb,c%d\"e\".lst"});
}

TEST_F(Exports, CallsFromSeveralThreadsTakeTurns) {
    InstantHost host;
    std::vector<int> results(3, 0);
    std::vector<std::thread> callers;
    callers.emplace_back([&] { results[0] = QorSLIMbusMVClose(); });
    callers.emplace_back([&] { results[1] = QorSLIMbusMVFileXMLExport("x.xml"); });
    callers.emplace_back([&] { results[2] = QorSLIMbusMVFileCSVImport("c.csv", 9); });
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(results, (std::vector<int>{200, 800, 709}));
    EXPECT_EQ(host.commands().size(), 3u);
}

}  // namespace
