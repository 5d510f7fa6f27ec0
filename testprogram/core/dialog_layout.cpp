// SPDX-License-Identifier: MIT
#include "dialog_layout.h"

#include <iterator>

namespace morvane::dialog {

namespace {

constexpr Control kMainControls[] = {
    {kIdOk, ControlKind::DefaultPushButton, "OK", {304, 7, 6, 9}, true},
    {kIdCancel, ControlKind::PushButton, "Cancel", {306, 26, 7, 9}, true},
    {kIdOpen, ControlKind::PushButton, "Open", {14, 17, 49, 16}, false},
    {kIdClose, ControlKind::PushButton, "Close", {69, 17, 49, 16}, false},
    {kIdFileLoad, ControlKind::PushButton, "File Load", {15, 47, 68, 18}, false},
    {kIdLoadPath, ControlKind::EditBox, "", {91, 48, 213, 16}, false},
    {kIdFileSave, ControlKind::PushButton, "File Save", {16, 70, 68, 18}, false},
    {kIdSavePath, ControlKind::EditBox, "", {92, 71, 213, 16}, false},
    {kIdFileAppend, ControlKind::PushButton, "File Append", {16, 94, 68, 18}, false},
    {kIdAppendPath, ControlKind::EditBox, "", {92, 95, 213, 16}, false},
    {kIdCsvImport, ControlKind::PushButton, "CSV Import", {15, 143, 68, 18}, false},
    {kIdCsvPath, ControlKind::EditBox, "", {91, 144, 213, 16}, false},
    {kIdXmlExport, ControlKind::PushButton, "XML Export", {16, 119, 68, 18}, false},
    {kIdXmlPath, ControlKind::EditBox, "", {92, 120, 213, 16}, false},
    {kIdClearAll, ControlKind::PushButton, "Clear All", {124, 17, 49, 16}, false},
    {kIdLog, ControlKind::EditBox, "", {13, 201, 292, 17}, false},
    {kNoId, ControlKind::StaticText, "Log", {15, 188, 23, 12}, false},
    {kIdDllVersion, ControlKind::PushButton, "DLL VER", {179, 17, 49, 16}, false},
    {kIdSwVersion, ControlKind::PushButton, "SW VER", {235, 17, 49, 16}, false},
    {kIdLogicalAddress, ControlKind::EditBox, "", {171, 166, 35, 16}, false},
    {kNoId, ControlKind::StaticText, "Logical Address", {102, 167, 57, 11}, false},
    {kNoId, ControlKind::StaticText, "(Decimal)", {210, 168, 33, 12}, false},
};

constexpr Control kAboutControls[] = {
    {kIconId, ControlKind::Icon, "", {11, 17, 20, 20}, false},
    {kNoId, ControlKind::StaticText, "TestMorvaneDll Version 1.0", {40, 10, 119, 8}, false},
    {kIdOk, ControlKind::DefaultPushButton, "OK", {178, 7, 50, 14}, false},
};

// Windows' MulDiv: the product divided and rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

const DialogTemplate kMainDialog{IDD_TESTMORVANEDLL_DIALOG,
                                 "TestMorvaneDll version 1.1",
                                 {0, 0, 320, 231},
                                 kMainControls,
                                 std::size(kMainControls)};
const DialogTemplate kAboutDialog{IDD_ABOUTBOX,
                                  "About TestMorvaneDll",
                                  {0, 0, 235, 55},
                                  kAboutControls,
                                  std::size(kAboutControls)};

const DefaultPath kDefaultPaths[5] = {
    {kIdLoadPath, "C:\\mva\\Scripts\\testload.lst"},
    {kIdSavePath, "C:\\mva\\Scripts\\testsave.lst"},
    {kIdAppendPath, "C:\\mva\\Scripts\\testappend.lst"},
    {kIdXmlPath, "C:\\mva\\Scripts\\testxml.xml"},
    {kIdCsvPath, "C:\\mva\\Scripts\\testcsv.csv"},
};

PixelRect ToPixels(const DialogRect& rect, int baseX, int baseY) {
    return {MulDiv(rect.x, baseX, 4), MulDiv(rect.y, baseY, 8), MulDiv(rect.width, baseX, 4),
            MulDiv(rect.height, baseY, 8)};
}

int HorizontalBaseUnit(int advanceOf52Letters) {
    return (advanceOf52Letters / 26 + 1) / 2;
}

Point MinimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

}  // namespace morvane::dialog
