// SPDX-License-Identifier: MIT
#include "dialog_layout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace layout = morvane::dialog;

// Checks the dialog arithmetic and tables as plain data, with no window. Units become pixels as x
// * baseX / 4 and y * baseY / 8, rounded to nearest: 14 * 6 / 4 is 21, and 17 * 13 / 8 is 27.6, so
// 28. The later tests cover the icon position, the about command, and the links from command
// buttons to the controls of the main dialog.
TEST(DialogLayout, DialogUnitsMapLikeWindows) {
    // MS Sans Serif 8 at 96 dpi: base units 6 by 13.
    EXPECT_EQ(layout::ToPixels({14, 17, 49, 16}, 6, 13), (layout::PixelRect{21, 28, 74, 26}));
    EXPECT_EQ(layout::ToPixels({320, 231, 320, 231}, 6, 13),
              (layout::PixelRect{480, 375, 480, 375}));
    EXPECT_EQ(layout::ToPixels({1, 1, 3, 3}, 7, 15), (layout::PixelRect{2, 2, 5, 6}));
    EXPECT_EQ(layout::HorizontalBaseUnit(312), 6);  // 52 letters averaging 6 pixels
    // 286 / 52 is exactly 5.5, while 285 / 52 is about 5.48 and rounds down.
    EXPECT_EQ(layout::HorizontalBaseUnit(286), 6);  // 5.5 rounds up
    EXPECT_EQ(layout::HorizontalBaseUnit(285), 5);
}

TEST(DialogLayout, MinimisedIconIsCentred) {
    // The values fit (client - icon + 1) / 2: 129 / 2 gives 64, -1 / 2 gives 0 and 2 / 2 gives 1.
    EXPECT_EQ(layout::MinimisedIconPosition(160, 30, 32, 32).x, 64);
    EXPECT_EQ(layout::MinimisedIconPosition(160, 30, 32, 32).y, 0);  // C division truncates
    EXPECT_EQ(layout::MinimisedIconPosition(33, 33, 32, 32).x, 1);
}

TEST(DialogLayout, OnlyCommandSixteenOpensTheAboutBox) {
    EXPECT_TRUE(layout::IsAboutCommand(16));
    // Windows uses the low four bits of a system command itself, so they must be masked off before
    // comparing: 0x13 still counts as 0x10.
    EXPECT_TRUE(layout::IsAboutCommand(16 | 0x3));
    EXPECT_FALSE(layout::IsAboutCommand(32));
    EXPECT_FALSE(layout::IsAboutCommand(0xF060));  // SC_CLOSE
}

// The control of a dialog with this id.
const layout::Control* FindControl(const layout::DialogTemplate& dialog, int id) {
    for (std::size_t i = 0; i < dialog.controlCount; ++i) {
        if (dialog.controls[i].id == id) {
            return &dialog.controls[i];
        }
    }
    // Null tells the caller that the id is missing; the tests check for it before they read the
    // kind.
    return nullptr;
}

TEST(DialogLayout, EveryCommandButtonHasOneActionAndItsBoxesExist) {
    // A set drops repeats, so the size of 10 checked below means ten different commands.
    std::set<morvane::ClientCommand> commands;
    for (const auto& action : morvane::kDialogControls) {
        commands.insert(action.command);
        const auto* button = FindControl(layout::kMainDialog, action.buttonId);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->kind, layout::ControlKind::PushButton);
        for (int box : {action.pathBoxId, action.addressBoxId}) {
            // kNoId marks a command that has no such box, so there is nothing to look up.
            if (box != layout::kNoId) {
                ASSERT_NE(FindControl(layout::kMainDialog, box), nullptr);
                EXPECT_EQ(FindControl(layout::kMainDialog, box)->kind,
                          layout::ControlKind::EditBox);
            }
        }
        // The lookup by button id must lead back to this row; two rows sharing a button but not a
        // command would fail here.
        EXPECT_EQ(morvane::ControlsOfButton(action.buttonId)->command, action.command);
    }
    EXPECT_EQ(commands.size(), 10u);
    EXPECT_EQ(morvane::ControlsOfButton(layout::kIdOk), nullptr);
    for (const auto& path : layout::kDefaultPaths) {
        EXPECT_EQ(FindControl(layout::kMainDialog, path.boxId)->kind, layout::ControlKind::EditBox);
    }
}

}  // namespace
