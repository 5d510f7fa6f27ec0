// SPDX-License-Identifier: MIT
// A text as markup content or a double-quoted attribute: each markup character as its entity,
// after the text is made visible (visible_text_test.cpp), so an entity is never escaped twice
// and an escape never read as markup.
#include "morvane/markup_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MarkupText, WritesEachMarkupCharacterAsItsEntity) {
    EXPECT_EQ(morvane::MarkupEscaped("<a href=\"x\">&amp;</a>"),
              "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;");
    EXPECT_EQ(morvane::MarkupEscaped("it's"), "it's") << "single-quoted attributes are not used";
    EXPECT_EQ(morvane::MarkupEscaped(""), "");
}

TEST(MarkupText, KeepsLineEndsAndTabsAndShowsOtherControls) {
    EXPECT_EQ(morvane::MarkupEscaped("a\tb\nc"), "a\tb\nc");
    EXPECT_EQ(morvane::MarkupEscaped(std::string("\0", 1)), "&lt;U+0000&gt;");
    EXPECT_EQ(morvane::MarkupEscaped("\xE9"), "&lt;0xE9&gt;");
}

}  // namespace
