// SPDX-License-Identifier: MIT
#include "morvane/command_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "param_name.h"

namespace {

using morvane::CommandId;
using morvane::ParseCommandText;

// Checks how ParseCommandText reads a text made of a word, a three-digit number and the command's
// own fields, separated by commas. One table lists texts that must give a command with the right
// id, path and address; the other lists texts that must give no command but a reason. Fields a
// command does not have come back as an empty path and address 0.
struct Accepted {
    const char* name;
    friend void PrintTo(const Accepted& a, std::ostream* out) { *out << a.name; }
    const char* text;
    CommandId id;
    const char* path;
    int address;
};

class AcceptedCommand : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCommand, IsRead) {
    const auto outcome = ParseCommandText(GetParam().text);
    // Stops the test here on failure, since the lines below dereference the command.
    ASSERT_TRUE(outcome.command) << outcome.error;
    EXPECT_EQ(outcome.command->id, GetParam().id);
    EXPECT_EQ(outcome.command->path, GetParam().path);
    EXPECT_EQ(outcome.command->address, GetParam().address);
}

// The word alone does not settle the command: FileAppend with 006 is an append, with 007 a CSV
// import that also takes an address. An empty path is accepted as long as its comma is there.
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedCommand,
    ::testing::Values(
        Accepted{"Open", "Open,001", CommandId::Open, "", 0},
        Accepted{"Close", "Close,002", CommandId::Close, "", 0},
        Accepted{"Version", "GetSWVersion,003", CommandId::GetSWVersion, "", 0},
        Accepted{"Load", "FileLoad,004,C:\\a.lst", CommandId::FileLoad, "C:\\a.lst", 0},
        Accepted{"Save", "FileSave,005,b.lst", CommandId::FileSave, "b.lst", 0},
        Accepted{"Append", "FileAppend,006,c.lst", CommandId::FileAppend, "c.lst", 0},
        Accepted{"Csv", "FileAppend,007,d.csv,-5", CommandId::FileCSVImport, "d.csv", -5},
        Accepted{"Xml", "FileXMLExport,008,e.xml", CommandId::FileXMLExport, "e.xml", 0},
        Accepted{"Clear", "FileClearAll,009", CommandId::FileClearAll, "", 0},
        Accepted{"EmptyPath", "FileLoad,004,", CommandId::FileLoad, "", 0}),
    morvane::test::ByName());

struct Refused {
    const char* name;
    friend void PrintTo(const Refused& r, std::ostream* out) { *out << r.name; }
    const char* text;
};

class RefusedCommand : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedCommand, IsRefusedWithAReason) {
    const auto outcome = ParseCommandText(GetParam().text);
    EXPECT_FALSE(outcome.command);
    EXPECT_FALSE(outcome.error.empty());
}

// The number must belong to the word and have all three digits. A comma always separates fields,
// so "a,b.lst" counts as two and is one too many for FileLoad. An address must be a number to its
// last character.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedCommand,
    ::testing::Values(Refused{"Empty", ""}, Refused{"UnknownWord", "Launch,001"},
                      Refused{"WrongNumber", "Open,002"}, Refused{"TwoDigitNumber", "Open,01"},
                      Refused{"NoNumber", "Open"}, Refused{"ExtraField", "Close,002,x"},
                      Refused{"MissingPath", "FileLoad,004"},
                      Refused{"CommaInPath", "FileLoad,004,a,b.lst"},
                      Refused{"MissingAddress", "FileAppend,007,d.csv"},
                      Refused{"TextAddress", "FileAppend,007,d.csv,twelve"},
                      Refused{"AddressWithJunk", "FileAppend,007,d.csv,12abc"},
                      Refused{"AppendWithAddress", "FileAppend,006,d.csv,12"},
                      Refused{"LowerCaseWord", "open,001"}),
    morvane::test::ByName());

}  // namespace
