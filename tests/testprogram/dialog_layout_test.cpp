#include "dialog_layout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace ids = morvane::dialog;

TEST(DialogLayout, DialogUnitsMapLikeWindows) {
    // MS Sans Serif 8 at 96 dpi: base units 6 by 13.
    EXPECT_EQ(ids::ToPixels({14, 17, 49, 16}, 6, 13), (ids::PixelRect{21, 28, 74, 26}));
    EXPECT_EQ(ids::ToPixels({320, 231, 320, 231}, 6, 13), (ids::PixelRect{480, 375, 480, 375}));
    EXPECT_EQ(ids::ToPixels({1, 1, 3, 3}, 7, 15), (ids::PixelRect{2, 2, 5, 6}));
    EXPECT_EQ(ids::HorizontalBaseUnit(312), 6);  // 52 letters averaging 6 pixels
    EXPECT_EQ(ids::HorizontalBaseUnit(286), 6);  // 5.5 rounds up
    EXPECT_EQ(ids::HorizontalBaseUnit(285), 5);
}

TEST(DialogLayout, MinimisedIconIsCentred) {
    EXPECT_EQ(ids::MinimisedIconPosition(160, 30, 32, 32).x, 64);
    EXPECT_EQ(ids::MinimisedIconPosition(160, 30, 32, 32).y, 0);  // C division truncates
    EXPECT_EQ(ids::MinimisedIconPosition(33, 33, 32, 32).x, 1);
}

TEST(DialogLayout, OnlyCommandSixteenOpensTheAboutBox) {
    EXPECT_TRUE(ids::IsAboutCommand(16));
    EXPECT_TRUE(ids::IsAboutCommand(16 | 0x3));
    EXPECT_FALSE(ids::IsAboutCommand(32));
    EXPECT_FALSE(ids::IsAboutCommand(0xF060));  // SC_CLOSE
}

TEST(DialogLayout, EveryCommandButtonHasOneActionAndItsBoxesExist) {
    std::set<morvane::TestCommand> commands;
    for (const auto& action : ids::kButtonActions) {
        commands.insert(action.command);
        const auto* button = ids::FindControl(ids::kMainDialog, action.buttonId);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->kind, ids::ControlKind::PushButton);
        for (int box : {action.pathBoxId, action.addressBoxId}) {
            if (box != ids::kNoId) {
                ASSERT_NE(ids::FindControl(ids::kMainDialog, box), nullptr);
                EXPECT_EQ(ids::FindControl(ids::kMainDialog, box)->kind, ids::ControlKind::EditBox);
            }
        }
        EXPECT_EQ(ids::ActionOfButton(action.buttonId)->command, action.command);
    }
    EXPECT_EQ(commands.size(), 10u);
    EXPECT_FALSE(ids::ActionOfButton(ids::kIdOk));
    for (const auto& path : ids::kDefaultPaths) {
        EXPECT_EQ(ids::FindControl(ids::kMainDialog, path.boxId)->kind, ids::ControlKind::EditBox);
    }
}

}  // namespace
