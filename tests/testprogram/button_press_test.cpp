// SPDX-License-Identifier: MIT
#include "button_press.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_library.h"
#include "resource.h"

namespace {

using morvane::ClientCommand;
using morvane::test::FakeLibrary;

// Keeps every line shown, in order, like a log box that is repainted at once.
class RecordingDisplay : public morvane::PressDisplay {
public:
    void ShowProgress(const char* line) override { lines.emplace_back(line); }
    // Progress and result lines share one list, so a test can check their order; codes grows only
    // with results.
    void ShowResult(const char* line, int code) override {
        lines.emplace_back(line);
        codes.push_back(code);
    }
    std::vector<std::string> lines;
    std::vector<int> codes;
};

// LastShown takes no argument, so it reaches the running test's display through this pointer,
// which SetUp sets before each test.
RecordingDisplay* current = nullptr;
std::string LastShown() {
    return current->lines.empty() ? "" : current->lines.back();
}

class ButtonPress : public ::testing::Test {
protected:
    // The fake library's state is static and shared by the tests, so each one starts with a reset
    // and with the hook reading its own display.
    void SetUp() override {
        FakeLibrary::Reset(0);
        current = &display;
        FakeLibrary::currentlyShown = LastShown;
    }
    // Builds the inputs from plain strings and runs the command directly. The lookup of box ids
    // that PressButton does is left out; the test with Boxes covers that way in.
    int Press(ClientCommand command, std::string_view path = {}, std::string_view address = {}) {
        return morvane::RunPress(command, morvane::InputsFromBoxes(command, path, address),
                                 FakeLibrary::Table(), display);
    }
    RecordingDisplay display;
};

// The fake's answer of 4 must come back three times: as the return value, at the end of the result
// line and as the recorded code. shownDuringCall is what LastShown returned while the call ran,
// which proves the progress line came before the call and not after it.
TEST_F(ButtonPress, ShowsTheProgressLineDuringTheCallThenTheResult) {
    FakeLibrary::answer = 4;
    EXPECT_EQ(Press(ClientCommand::FileLoad, "C:\\a.lst"), 4);
    ASSERT_EQ(FakeLibrary::calls.size(), 1u);
    EXPECT_EQ(FakeLibrary::calls[0].function, "FileLoad");
    EXPECT_EQ(FakeLibrary::calls[0].path, "C:\\a.lst");
    EXPECT_EQ(FakeLibrary::calls[0].shownDuringCall, "Loading [C:\\a.lst] .....");
    EXPECT_EQ(display.lines,
              (std::vector<std::string>{"Loading [C:\\a.lst] .....", "Fileload C:\\a.lst = 4"}));
    EXPECT_EQ(display.codes, std::vector<int>{4});
}

TEST_F(ButtonPress, DllVersionShowsNoProgressLine) {
    // 256 is 0x100 and is shown as 1.00.
    FakeLibrary::answer = 256;
    Press(ClientCommand::DllVersion);
    EXPECT_EQ(display.lines, std::vector<std::string>{"DLL software version = 1.00"});
    EXPECT_EQ(FakeLibrary::calls.at(0).function, "GetDLLVersion");
}

TEST_F(ButtonPress, CsvImportReadsTheAddressBoxLeniently) {
    // The number is read as far as it goes: an empty box gives 0, "12abc" gives 12, and " -3"
    // gives -3 despite its leading space. None of them is refused.
    Press(ClientCommand::CsvImport, "c.csv", "");
    Press(ClientCommand::CsvImport, "c.csv", "12abc");
    Press(ClientCommand::CsvImport, "c.csv", " -3");
    ASSERT_EQ(FakeLibrary::calls.size(), 3u);
    EXPECT_EQ(FakeLibrary::calls[0].address, 0);
    EXPECT_EQ(FakeLibrary::calls[1].address, 12);
    EXPECT_EQ(FakeLibrary::calls[2].address, -3);
    EXPECT_EQ(FakeLibrary::calls[1].shownDuringCall,
              "CSV Import [c.csv] Logical Address 12  .....");
}

TEST_F(ButtonPress, TheLibraryGetsTheWholePathWhileTheLinesAreCut) {
    // 3 + 400 + 6 characters make 409, which the library must receive whole. The line shown stops
    // at the buffer's size less one, the last place being kept for the terminating zero.
    const std::string path = "C:\\" + std::string(400, 'd') + "\\x.lst";
    Press(ClientCommand::FileSave, path);
    EXPECT_EQ(FakeLibrary::calls.at(0).path, path);
    EXPECT_EQ(display.lines.at(0).size(), morvane::kLineBufferSize - 1);
}

// Boxes whose text may be one the code page cannot carry (nothing).
class Boxes : public morvane::DialogBoxes {
public:
    std::map<int, std::optional<std::string>> texts;
    // A box that was not set counts as empty, which is a usable text; only an entry stored as
    // nullopt stands for a text that cannot be carried.
    std::optional<std::string> TextOf(int boxId) const override {
        const auto found = texts.find(boxId);
        return found != texts.end() ? found->second : std::string();
    }
};

TEST_F(ButtonPress, ABoxTheCodePageCannotCarrySendsNothingAndShowsInvalidValue) {
    Boxes boxes;
    boxes.texts[IDC_SAVE_PATH] = std::nullopt;
    boxes.texts[IDC_CSV_PATH] = "c.csv";
    // The CSV path itself is usable here, so this shows that one bad box is enough to hold the
    // command back.
    boxes.texts[IDC_LOGICAL_ADDRESS] = std::nullopt;
    // The result is true although nothing is sent, so it does not tell whether the command
    // succeeded; the code given to the display does.
    EXPECT_TRUE(morvane::PressButton(IDC_FILE_SAVE, boxes, FakeLibrary::Table(), display));
    EXPECT_TRUE(morvane::PressButton(IDC_CSV_IMPORT, boxes, FakeLibrary::Table(), display));
    EXPECT_TRUE(FakeLibrary::calls.empty());
    // One line for each press: no progress line is shown for a command that never reaches the
    // library.
    EXPECT_EQ(display.lines,
              (std::vector<std::string>{"FileSave - Error code -7 [QOR_MORVANE_INVALID_VALUE]",
                                        "CSVImport - Error code -7 [QOR_MORVANE_INVALID_VALUE]"}));
    EXPECT_EQ(display.codes, (std::vector<int>{-7, -7}));

    // The same box with a usable text now goes through, so the earlier refusal leaves nothing
    // behind.
    boxes.texts[IDC_SAVE_PATH] = "C:\\mva\\Scripts\\testsave.lst";
    EXPECT_TRUE(morvane::PressButton(IDC_FILE_SAVE, boxes, FakeLibrary::Table(), display));
    ASSERT_EQ(FakeLibrary::calls.size(), 1u);
    EXPECT_EQ(FakeLibrary::calls[0].path, "C:\\mva\\Scripts\\testsave.lst");
}

TEST_F(ButtonPress, EachCommandCallsItsOwnFunction) {
    struct Expected {
        ClientCommand command;
        const char* function;
        const char* path;  // what reaches the library from a path box holding "p"
    };
    // Every command is given "p", so an empty path in the table means that the command must drop
    // it on the way to the library.
    const Expected table[] = {
        {ClientCommand::Open, "Open", ""},
        {ClientCommand::Close, "Close", ""},
        {ClientCommand::SwVersion, "GetSWVersion", ""},
        {ClientCommand::ClearAll, "FileClearAll", ""},
        {ClientCommand::FileAppend, "FileAppend", "p"},
        {ClientCommand::XmlExport, "FileXMLExport", "p"},
    };
    for (const Expected& expected : table) {
        // Without this, calls would pile up over the loop and calls[0] would stay that of the
        // first command.
        FakeLibrary::calls.clear();
        Press(expected.command, "p");
        ASSERT_EQ(FakeLibrary::calls.size(), 1u);
        EXPECT_EQ(FakeLibrary::calls[0].function, expected.function);
        EXPECT_EQ(FakeLibrary::calls[0].path, expected.path);
    }
}

}  // namespace
