// SPDX-License-Identifier: MIT
// A small file handled whole: written exactly, its first line read as this system reads text,
// removed, and nothing but a regular file taken for one.
#include "morvane/small_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "morvane/path_rules.h"
#include "param_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::Exists;
using morvane::test::ReadAll;

// Windows, whose paths take drives, reads text as its C run time does.
bool ReadsWindowsText() {
    return morvane::ThisMachinesPaths().drives;
}

// The second text has 9 characters and the first 20, so a write that did not cut off the old
// content would leave "Close,002004,a b.lst" behind and fail the last check.
TEST(WriteWhole, WritesTheTextExactlyOverWhatWasThere) {
    const morvane::test::TempDir dir;
    const fs::path path = dir.path() / "command file.txt";
    ASSERT_TRUE(morvane::WriteWhole(path.string(), "FileLoad,004,a b.lst"));
    EXPECT_EQ(ReadAll(path), "FileLoad,004,a b.lst");
    ASSERT_TRUE(morvane::WriteWhole(path.string(), "Close,002"));
    EXPECT_EQ(ReadAll(path), "Close,002");
}

// The checks after each refused write hold it to leaving the disk as it was: the folder still
// stands, and the absent parent was not made on the way.
TEST(WriteWhole, WritesNothingWhereNoRegularFileCanBe) {
    const morvane::test::TempDir dir;
    fs::create_directory(dir.path() / "a folder");
    EXPECT_FALSE(morvane::WriteWhole((dir.path() / "a folder").string(), "Close,002"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a folder"));
    EXPECT_FALSE(morvane::WriteWhole((dir.path() / "missing" / "x.txt").string(), "Close,002"));
    EXPECT_FALSE(Exists(dir.path() / "missing"));
}

// An empty windowsLine means that both systems read the same, so a case where Windows alone reads
// an empty line cannot be told here.
struct FirstLine {
    const char* name;
    friend void PrintTo(const FirstLine& c, std::ostream* out) { *out << c.name; }
    std::string text;
    std::size_t size;         // of the caller's buffer
    std::string line;         // as read
    std::string windowsLine;  // where different, as Windows reads it
};

class ReadFirstLine : public ::testing::TestWithParam<FirstLine> {};

// The buffer starts full of '#', so the zero checked last can only come from the call: for the
// case Empty, buffer[0] must have turned from '#' to zero. The returned length counts the line end
// but not that zero.
TEST_P(ReadFirstLine, ReadsUpToAndWithTheLineEnd) {
    const FirstLine& c = GetParam();
    const morvane::test::TempDir dir;
    const fs::path path = dir.path() / "status file.txt";
    morvane::test::WriteAll(path, c.text);
    std::string buffer(c.size + 1, '#');
    const std::string& expected =
        ReadsWindowsText() && !c.windowsLine.empty() ? c.windowsLine : c.line;
    const int length = morvane::ReadFirstLine(path.string(), buffer.data(), c.size);
    ASSERT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);
    EXPECT_EQ(buffer[expected.size()], '\0');
}

// A buffer of 4 holds three characters and the closing zero, so "123456" reads as "123". "12\r\n"
// is likewise cut to "12\r", but on Windows CR LF becomes one character and "12\n" fits. In CtrlZ
// the literal is split because "\x1a6" would be taken as one hexadecimal escape.
INSTANTIATE_TEST_SUITE_P(SmallFile, ReadFirstLine,
                         ::testing::Values(FirstLine{"Lf", "0\n1\n", 128, "0\n", ""},
                                           FirstLine{"NoLineEnd", "-7", 128, "-7", ""},
                                           FirstLine{"Empty", "", 128, "", ""},
                                           FirstLine{"CutAtTheBuffer", "123456", 4, "123", ""},
                                           FirstLine{"CrLf", "0\r\n1\r\n", 128, "0\r\n", "0\n"},
                                           FirstLine{"CrLfAtTheBuffersEnd", "12\r\n", 4, "12\r",
                                                     "12\n"},
                                           FirstLine{"LoneCr", "1\r2\n", 128, "1\r2\n", ""},
                                           FirstLine{"CtrlZ",
                                                     "5\x1a"
                                                     "6\n",
                                                     128,
                                                     "5\x1a"
                                                     "6\n",
                                                     "5"}),
                         morvane::test::ByName());

// A failed read gives -1, which keeps it apart from the length 0 of an empty file.
TEST(ReadFirstLine, ReadsNothingButARegularFile) {
    const morvane::test::TempDir dir;
    char line[16];
    EXPECT_EQ(morvane::ReadFirstLine((dir.path() / "missing.txt").string(), line, sizeof line), -1);
    EXPECT_EQ(morvane::ReadFirstLine(dir.path().string(), line, sizeof line), -1);
    EXPECT_EQ(morvane::ReadFirstLine(dir.path().string(), line, 0), -1);
}

// The result tells whether the path is free afterwards, not whether something was removed: a
// second removal and a path under a missing folder both succeed.
TEST(RemoveFile, TrueWhenNothingIsLeft) {
    const morvane::test::TempDir dir;
    const fs::path path = dir.path() / "status file.txt";
    morvane::test::WriteAll(path, "0\n");
    EXPECT_TRUE(morvane::RemoveFile(path.string()));
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(morvane::RemoveFile(path.string())) << "nothing to remove";
    EXPECT_TRUE(morvane::RemoveFile((dir.path() / "missing" / "x.txt").string()));
    fs::create_directory(dir.path() / "a folder");
    EXPECT_FALSE(morvane::RemoveFile((dir.path() / "a folder").string())) << "it still stands";
    EXPECT_TRUE(fs::is_directory(dir.path() / "a folder"));
}

}  // namespace
