// SPDX-License-Identifier: MIT
#include "morvane/command_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "morvane/command_parser.h"

namespace {

using morvane::CommandId;

// Checks how a command id, path and address become the comma-separated text sent for a command,
// and when no text is made. The table compares exact texts; the tests after it cover a null path,
// the limit set by the buffer, and a round trip through ParseCommandText that keeps writer and
// reader in step.
struct TextCase {
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.expected; }
    CommandId id;
    const char* path;
    int address;
    const char* expected;
};

class CommandTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandTextTest, FormatsTheHostsText) {
    morvane::CommandBuffer buffer{};
    const TextCase& c = GetParam();
    ASSERT_EQ(morvane::FormatCommandText(c.id, c.path, c.address, buffer), true);
    EXPECT_STREQ(buffer.data(), c.expected);
}

// Commands without fields ignore the path, so null is fine for them. For the others an empty path
// is still written, leaving a trailing comma, and a comma inside a path is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTextTest,
    ::testing::Values(TextCase{CommandId::Open, nullptr, 0, "Open,001"},
                      TextCase{CommandId::Close, nullptr, 0, "Close,002"},
                      TextCase{CommandId::GetSWVersion, nullptr, 0, "GetSWVersion,003"},
                      TextCase{CommandId::FileLoad, "C:\\mva\\Scripts\\testload.lst", 0,
                               "FileLoad,004,C:\\mva\\Scripts\\testload.lst"},
                      TextCase{CommandId::FileSave, "a.lst", 0, "FileSave,005,a.lst"},
                      TextCase{CommandId::FileAppend, "b.lst", 0, "FileAppend,006,b.lst"},
                      TextCase{CommandId::FileCSVImport, "c.csv", -5, "FileAppend,007,c.csv,-5"},
                      TextCase{CommandId::FileCSVImport, "c.csv", 0, "FileAppend,007,c.csv,0"},
                      TextCase{CommandId::FileXMLExport, "d.xml", 0, "FileXMLExport,008,d.xml"},
                      TextCase{CommandId::FileClearAll, nullptr, 0, "FileClearAll,009"},
                      TextCase{CommandId::FileLoad, "", 0, "FileLoad,004,"},
                      TextCase{CommandId::FileSave, "a,b.lst", 0, "FileSave,005,a,b.lst"}));

// Null differs from an empty path: each command that takes a path refuses it.
TEST(CommandText, NullPathIsRefused) {
    morvane::CommandBuffer buffer{};
    for (CommandId id : {CommandId::FileLoad, CommandId::FileSave, CommandId::FileAppend,
                         CommandId::FileCSVImport, CommandId::FileXMLExport}) {
        EXPECT_EQ(morvane::FormatCommandText(id, nullptr, 1, buffer), false);
    }
}

TEST(CommandText, LongestTextThatFitsIsSentAndOneMoreIsRefused) {
    morvane::CommandBuffer buffer{};
    const std::string prefix = "FileLoad,004,";
    // The 1 taken off is for the terminating zero, so prefix and path together fill the buffer
    // exactly.
    const std::string fits(morvane::kCommandBufferSize - 1 - prefix.size(), 'p');
    ASSERT_EQ(morvane::FormatCommandText(CommandId::FileLoad, fits.c_str(), 0, buffer), true);
    EXPECT_EQ(std::string(buffer.data()), prefix + fits);

    const std::string tooLong = fits + "p";
    EXPECT_EQ(morvane::FormatCommandText(CommandId::FileLoad, tooLong.c_str(), 0, buffer), false);
}

TEST(CommandText, AddressCountsTowardsTheLimit) {
    morvane::CommandBuffer buffer{};
    const std::string prefix = "FileAppend,007,";
    // The 3 leaves room for a comma and two digits: ",12" fills the last free bytes, while ",123"
    // needs one more and is refused.
    const std::string path(morvane::kCommandBufferSize - 1 - prefix.size() - 3, 'p');
    EXPECT_EQ(morvane::FormatCommandText(CommandId::FileCSVImport, path.c_str(), 12, buffer), true);
    EXPECT_EQ(morvane::FormatCommandText(CommandId::FileCSVImport, path.c_str(), 123, buffer),
              false);
}

// What the one writer writes, the one reader reads back as the same command.
TEST(CommandText, TheParserReadsBackEveryCommandTheFormatterWrites) {
    // Walks the whole command table, so a command added there is tested without a new row. The
    // path has a blank but no comma, because the parser would split it at one.
    for (const morvane::CommandInfo& info : morvane::kCommandTable) {
        SCOPED_TRACE(info.word);
        const auto text = morvane::CommandText(info.id, "C:\\mva\\a b.lst", 12);
        ASSERT_TRUE(text);
        const auto parsed = morvane::ParseCommandText(*text);
        ASSERT_TRUE(parsed.command) << parsed.error;
        EXPECT_EQ(parsed.command->id, info.id);
        // Every command is given the same path and address, and those without such fields must
        // drop them: Open reads back with an empty path and 0, FileLoad with the path and 0.
        const bool withPath = info.fields != morvane::CommandFields::None;
        EXPECT_EQ(parsed.command->path, withPath ? "C:\\mva\\a b.lst" : "");
        EXPECT_EQ(parsed.command->address,
                  info.fields == morvane::CommandFields::PathAndAddress ? 12 : 0);
    }
    // A line break in the path yields no text at all, so one command cannot spread over two lines.
    EXPECT_FALSE(morvane::CommandText(morvane::CommandId::FileLoad, "a\nFileClearAll,009"));
}

}  // namespace
