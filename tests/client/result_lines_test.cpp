// SPDX-License-Identifier: MIT
#include "result_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "param_name.h"

namespace {

using morvane::ClientCommand;

// Checks the single lines of text the client shows for a command: a progress line, and a result
// line that depends on the command and on the returned code. Result and Progress run the two
// formatters on a fresh buffer and hand back a string, and the tables of cases below compare those
// strings with exact texts. Later cases cover the ends of the number ranges, the shortening of
// long paths to the buffer's size, and the variants that return the text whole.
std::string Result(ClientCommand command, int code, std::string_view path = {},
                   std::int32_t address = 0) {
    morvane::LineBuffer line{};
    morvane::FormatResultLine(command, {path, address}, code, line);
    return line.data();
}

// The buffer starts zeroed, so a command without a progress line, such as DllVersion, reads back
// as an empty string even if the formatter leaves the buffer untouched.
std::string Progress(ClientCommand command, std::string_view path = {}, std::int32_t address = 0) {
    morvane::LineBuffer line{};
    morvane::FormatProgressLine(command, {path, address}, line);
    return line.data();
}

// One row gives the expected lines of a command for the same path and address. googletest finds
// PrintTo through the type and shows the success line instead of raw bytes when a row fails.
struct CommandCase {
    friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.success; }
    ClientCommand command;
    const char* path;
    int address;
    // An empty string here means that the command has no progress line.
    const char* progress;
    const char* success;  // for code 5 (versions: see their own test)
    const char* named;    // for code -6
    const char* unnamed;  // for code -8
};

class ResultLinesTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ResultLinesTest, ShowsTheLinesOfEachKindOfCode) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(Progress(c.command, c.path, c.address), c.progress);
    EXPECT_EQ(morvane::HasProgressLine(c.command), std::string(c.progress) != "");
    EXPECT_EQ(Result(c.command, 5, c.path, c.address), c.success);
    EXPECT_EQ(Result(c.command, -6, c.path, c.address), c.named);
    EXPECT_EQ(Result(c.command, -8, c.path, c.address), c.unnamed);
}

// The labels are compared exactly, and they are not uniform: "Fileload" but "FileSave", "Clear
// All" but "GetDLLVersion". A success line includes the path where the command has one, while a
// failure line drops both path and address: FileLoad of a.lst gives "Fileload a.lst = 5" for code
// 5, but "Fileload - Error code -6 ..." for -6.
INSTANTIATE_TEST_SUITE_P(
    Commands, ResultLinesTest,
    ::testing::Values(
        CommandCase{ClientCommand::Open, "", 0, "Opening ....", "Open = 5",
                    "Open - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "Open - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::Close, "", 0, "Closing ....", "Close = 5",
                    "Close - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "Close - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::DllVersion, "", 0, "", "DLL software version = 0.05",
                    "GetDLLVersion - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "GetDLLVersion - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::SwVersion, "", 0, "Getting Morvane SW version ....",
                    "Qor Morvane software version = 00.00.05",
                    "GetSWVersion - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "GetSWVersion - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::ClearAll, "", 0, "Clearing All ....", "Clear All = 5",
                    "Clear All - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "Clear All - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::FileLoad, "a.lst", 0, "Loading [a.lst] .....",
                    "Fileload a.lst = 5", "Fileload - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "Fileload - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::FileSave, "b.lst", 0, "Saving [b.lst] .....",
                    "FileSave b.lst = 5", "FileSave - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "FileSave - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::FileAppend, "c.lst", 0, "Append [c.lst] .....",
                    "FileAppend c.lst = 5", "FileAppend - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "FileAppend - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::CsvImport, "d.csv", 12,
                    "CSV Import [d.csv] Logical Address 12  .....", "CSVImport d.csv, la= 12 => 5",
                    "CSVImport - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "CSVImport - Error code -8 [Unknown error]"},
        CommandCase{ClientCommand::XmlExport, "e.xml", 0, "XML Export [e.xml] .....",
                    "XMLExport e.xml = 5", "XMLExport - Error code -6 [QOR_MORVANE_COMMAND_BUSY]",
                    "XMLExport - Error code -8 [Unknown error]"}));

// The sign of the code picks the kind of line: zero already counts as success, and -1 is the first
// failure. A negative code without a name still shows its number, followed by "Unknown error".
TEST(ResultLines, CodesChooseTheirLine) {
    EXPECT_EQ(Result(ClientCommand::Open, 0), "Open = 0");
    EXPECT_EQ(Result(ClientCommand::Close, -1), "Close - Error code -1 [QOR_MORVANE_NOT_FOUND]");
    EXPECT_EQ(Result(ClientCommand::Close, -7),
              "Close - Error code -7 [QOR_MORVANE_INVALID_VALUE]");
    EXPECT_EQ(Result(ClientCommand::Open, -4),
              "Open - Error code -4 [QOR_MORVANE_FILE_READ_ERROR]");
    EXPECT_EQ(Result(ClientCommand::Open, -2147483647 - 1),
              "Open - Error code -2147483648 [Unknown error]");
}

// The DLL version is the code divided by 256, a dot, and the remainder in decimal with at least
// two digits: 513 = 2 * 256 + 1 gives 2.01. The software version shows the three low bytes as two
// lower-case hex digits each, so 0x0A0B0C gives 0a.0b.0c and the 0x7F on top of 0x7F010203 is
// dropped.
TEST(ResultLines, VersionsAreDecoded) {
    EXPECT_EQ(Result(ClientCommand::DllVersion, 256), "DLL software version = 1.00");
    EXPECT_EQ(Result(ClientCommand::DllVersion, 513), "DLL software version = 2.01");
    EXPECT_EQ(Result(ClientCommand::SwVersion, 0x010203),
              "Qor Morvane software version = 01.02.03");
    EXPECT_EQ(Result(ClientCommand::SwVersion, 0x0A0B0C),
              "Qor Morvane software version = 0a.0b.0c");
    EXPECT_EQ(Result(ClientCommand::SwVersion, 0x7F010203),
              "Qor Morvane software version = 01.02.03");
}

// Each line over the whole range of its value: the ends of a 32-bit result and of each byte of a
// version. A version whose top byte is 0x80 or more is a negative result, so a failure.
struct RangeCase {
    const char* name;
    friend void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }
    ClientCommand command;
    std::int32_t code;
    std::int32_t address;
    const char* line;
};

class ResultLineRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ResultLineRange, ShowsEveryValueOfItsResult) {
    const RangeCase& c = GetParam();
    // The same path goes to every row; commands that take no path must ignore it, as "Open =
    // 2147483647" shows.
    EXPECT_EQ(Result(c.command, c.code, "a.csv", c.address), c.line);
}

constexpr std::int32_t kMax = 2147483647;
// Written as a subtraction because 2147483648 does not fit in a 32-bit int, so it cannot be
// negated as one.
constexpr std::int32_t kMin = -kMax - 1;

// The sign is tested before a version is decoded. 0x80010203 read as signed is -2147483648 + 66051
// = -2147417597, an unnamed error, while all bits set is -1 and gets that code's name. The casts
// are needed because braces reject a constant that does not fit the signed field. The largest DLL
// version is 0x7FFFFF, or 8388607, before the dot and 255 after it, so the second part may grow to
// three digits.
INSTANTIATE_TEST_SUITE_P(
    Ends, ResultLineRange,
    ::testing::Values(
        RangeCase{"SwVersionZero", ClientCommand::SwVersion, 0, 0,
                  "Qor Morvane software version = 00.00.00"},
        RangeCase{"SwVersionEveryByteFull", ClientCommand::SwVersion, 0x00FFFFFF, 0,
                  "Qor Morvane software version = ff.ff.ff"},
        RangeCase{"SwVersionHighBitsNotShown", ClientCommand::SwVersion, kMax, 0,
                  "Qor Morvane software version = ff.ff.ff"},
        RangeCase{"SwVersionTopByte80", ClientCommand::SwVersion,
                  static_cast<std::int32_t>(0x80010203u), 0,
                  "GetSWVersion - Error code -2147417597 [Unknown error]"},
        RangeCase{"SwVersionTopByteFF", ClientCommand::SwVersion,
                  static_cast<std::int32_t>(0xFF010203u), 0,
                  "GetSWVersion - Error code -16711165 [Unknown error]"},
        RangeCase{"SwVersionAllBits", ClientCommand::SwVersion,
                  static_cast<std::int32_t>(0xFFFFFFFFu), 0,
                  "GetSWVersion - Error code -1 [QOR_MORVANE_NOT_FOUND]"},
        RangeCase{"DllVersionZero", ClientCommand::DllVersion, 0, 0, "DLL software version = 0.00"},
        RangeCase{"DllVersionMinorFull", ClientCommand::DllVersion, 255, 0,
                  "DLL software version = 0.255"},
        RangeCase{"DllVersionLargest", ClientCommand::DllVersion, kMax, 0,
                  "DLL software version = 8388607.255"},
        RangeCase{"DllVersionTopBit", ClientCommand::DllVersion, kMin, 0,
                  "GetDLLVersion - Error code -2147483648 [Unknown error]"},
        RangeCase{"PlainLargest", ClientCommand::Open, kMax, 0, "Open = 2147483647"},
        RangeCase{"PlainSmallest", ClientCommand::Close, kMin, 0,
                  "Close - Error code -2147483648 [Unknown error]"},
        RangeCase{"PathLargest", ClientCommand::FileSave, kMax, 0, "FileSave a.csv = 2147483647"},
        RangeCase{"CsvAddressEnds", ClientCommand::CsvImport, kMax, kMin,
                  "CSVImport a.csv, la= -2147483648 => 2147483647"},
        RangeCase{"CsvAddressLargest", ClientCommand::CsvImport, 0, kMax,
                  "CSVImport a.csv, la= 2147483647 => 0"}),
    morvane::test::ByName());

TEST(ResultLines, ProgressShowsEveryAddress) {
    EXPECT_EQ(Progress(ClientCommand::CsvImport, "a.csv", kMin),
              "CSV Import [a.csv] Logical Address -2147483648  .....");
    EXPECT_EQ(Progress(ClientCommand::CsvImport, "a.csv", kMax),
              "CSV Import [a.csv] Logical Address 2147483647  .....");
}

// Leading blanks and a sign are accepted, reading stops at the first character that is not a
// digit, and an empty box counts as 0. The command parser is stricter and refuses "12abc" as an
// address.
TEST(ResultLines, AddressBoxFollowsTheLenientDecimalRule) {
    EXPECT_EQ(morvane::AddressFromBox(""), 0);
    EXPECT_EQ(morvane::AddressFromBox("12abc"), 12);
    EXPECT_EQ(morvane::AddressFromBox("  -5"), -5);
}

// An empty path is not an error for the formatters. The two blanks in "FileSave  = 0" are the ones
// that normally stand on either side of the path.
TEST(ResultLines, EmptyPathShowsEmptyBrackets) {
    EXPECT_EQ(Progress(ClientCommand::FileLoad, ""), "Loading [] .....");
    EXPECT_EQ(Result(ClientCommand::FileSave, 0, ""), "FileSave  = 0");
}

// True when every byte of `text` belongs to a whole UTF-8 character.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = morvane::Utf8CharacterLength(text, i);
        // In UTF-8 only bytes below 0x80 are characters by themselves, so a length of 1 on a
        // higher byte marks a broken sequence. The cast matters where char is signed: such a byte
        // would otherwise compare as negative and pass.
        if (length == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
        // The loop relies on a length of at least 1; a zero would keep it on the same byte for
        // ever.
        i += length;
    }
    return true;
}

// A path too long for the line is shortened in its middle, marked with "...": the verb, the
// brackets and the result stay, and no character is split.
struct LongLine {
    const char* name;
    friend void PrintTo(const LongLine& c, std::ostream* out) { *out << c.name; }
    ClientCommand command;
    // Needs at least six bytes, because the test takes the last six as the tail, and substr throws
    // if the start it is given lies beyond the end.
    std::string path;
    bool progress;       // the progress line, else the result line for 4
    const char* begins;  // the line's start
    const char* ends;    // and its end
};

class LongLineTest : public ::testing::TestWithParam<LongLine> {};

TEST_P(LongLineTest, KeepsItsFrameAndWholeCharacters) {
    const LongLine& c = GetParam();
    // The address 7 goes to every row, but only the CSV lines show it, after the path, so there it
    // must survive the shortening too.
    const std::string line =
        c.progress ? Progress(c.command, c.path, 7) : Result(c.command, 4, c.path, 7);
    // One byte of the buffer is kept for the terminating zero.
    EXPECT_LE(line.size(), morvane::kLineBufferSize - 1);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(line.rfind(c.begins, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - std::string(c.ends).size()), c.ends) << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;
    EXPECT_TRUE(ValidUtf8(line)) << line;
    // The file's name, at the end of the path, stays.
    const std::string tail = c.path.substr(c.path.size() - 6);
    // Six bytes reach back past ".lst" into the name itself. In kWideOdd they are exactly the
    // two-byte é and the extension; in kWide they begin inside the last three-byte character, and
    // are still found as long as that character is kept whole.
    EXPECT_NE(line.find(tail), std::string::npos) << line;
}

// Must stay above kLongAscii: these strings are built at run time in the order they are written,
// and kLongAscii reads this one.
const std::string kScripts = "C:\\mva\\Scripts\\";
const std::string kLongAscii = kScripts + std::string(240, 'c') + ".lst";  // 255 characters
// Each character takes three bytes, so a cut made at an arbitrary byte is likely to fall inside
// one.
std::string Japanese(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\xE6\x97\xA5";  // 日
    }
    return text;
}
const std::string kWide = "x" + Japanese(85) + ".lst";              // 260 bytes
// Two leading bytes instead of the one in kWide shift the three-byte characters against the start
// of the path, so the cut is tried at another alignment.
const std::string kWideOdd = "xy" + Japanese(90) + "\xC3\xA9.lst";  // ends in é

// Rows cover result and progress lines, with the path at the end of the frame and in its middle.
// WideResult, for instance, would need 9 + 260 + 4 = 273 bytes unshortened.
INSTANTIATE_TEST_SUITE_P(
    ResultLines, LongLineTest,
    ::testing::Values(
        LongLine{"LoadResult255", ClientCommand::FileLoad, kLongAscii, false, "Fileload C:\\mva",
                 ".lst = 4"},
        LongLine{"LoadProgress255", ClientCommand::FileLoad, kLongAscii, true, "Loading [C:\\mva",
                 ".lst] ....."},
        LongLine{"SaveResult300", ClientCommand::FileSave,
                 kScripts + std::string(285, 's') + ".lst", false, "FileSave C:", ".lst = 4"},
        LongLine{"CsvResult", ClientCommand::CsvImport, kLongAscii, false,
                 "CSVImport C:", ".lst, la= 7 => 4"},
        LongLine{"CsvProgress", ClientCommand::CsvImport, kLongAscii, true,
                 "CSV Import [C:", ".lst] Logical Address 7  ....."},
        LongLine{"WideResult", ClientCommand::FileLoad, kWide, false, "Fileload x", ".lst = 4"},
        LongLine{"WideProgress", ClientCommand::XmlExport, kWide, true, "XML Export [x",
                 ".lst] ....."},
        LongLine{"WideOddResult", ClientCommand::FileAppend, kWideOdd, false, "FileAppend xy",
                 ".lst = 4"}),
    morvane::test::ByName());

TEST(ResultLines, ALineThatFitsIsLeftWhole) {
    // "Fileload " takes 9 bytes, the path 15 + 223 + 4 = 242 and " = 4" another 4, which makes
    // 255.
    const std::string path = kScripts + std::string(223, 'c') + ".lst";  // a line of 255
    EXPECT_EQ(Result(ClientCommand::FileLoad, 4, path), "Fileload " + path + " = 4");
    // A failure line has no path in it, so even 1000 characters lead to no shortening.
    EXPECT_EQ(Result(ClientCommand::XmlExport, -3, std::string(1000, 'p')),
              "XMLExport - Error code -3 [QOR_MORVANE_FILE_WRITE_ERROR]");
}

// These two return a string rather than fill a line buffer, so the path that the line formatters
// shorten comes back complete, in the same wording.
TEST(ResultLines, WholeTextsKeepTheWholePath) {
    const morvane::PressInputs inputs{kLongAscii, 0};
    EXPECT_EQ(morvane::ResultText(ClientCommand::FileLoad, inputs, 4),
              "Fileload " + kLongAscii + " = 4");
    EXPECT_EQ(morvane::ProgressText(ClientCommand::FileLoad, inputs),
              "Loading [" + kLongAscii + "] .....");
}

}  // namespace
