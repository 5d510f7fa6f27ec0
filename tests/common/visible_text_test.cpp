// SPDX-License-Identifier: MIT
// Text for a person as its bytes say: every character that acts on the text around it (a
// control, a direction mark, a format character) and every stray byte as a visible escape, in
// plain text, markup and JSON alike.
#include "morvane/visible_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "morvane/json_text.h"
#include "morvane/markup_text.h"
#include "param_name.h"

namespace {

struct VisibleCase {
    const char* name;
    friend void PrintTo(const VisibleCase& c, std::ostream* out) { *out << c.name; }
    std::string text;
    std::string visible;  // as one line
    std::string json;     // JsonString's, without its quotes
};

class ShownText : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(ShownText, AsItsBytesSay) {
    const VisibleCase& c = GetParam();
    EXPECT_EQ(morvane::VisibleText(c.text), c.visible);
    EXPECT_EQ(morvane::JsonString(c.text), "\"" + c.json + "\"");
    // Markup shows the same escapes, as text: nothing in it acts on what follows.
    std::string markup;
    for (const char ch : c.visible) {
        markup += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
    }
    EXPECT_EQ(morvane::MarkupEscaped(c.text), markup);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownText,
    ::testing::Values(
        VisibleCase{"APathTurnedBackwards", "C:\\\xE2\x80\xAEtsl.daol", "C:\\<U+202E>tsl.daol",
                    "C:\\\\\\u202etsl.daol"},
        VisibleCase{
            "EveryDirectionMark",
            "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81"
            "\xA8\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
            "<U+202A><U+202B><U+202C><U+202D><U+2066><U+2067><U+2068><U+2069><U+200E>"
            "<U+200F><U+061C>",
            "\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c"},
        VisibleCase{"FormatCharactersThatDrawNothing",
                    "a\xE2\x80\x8B"
                    "b\xEF\xBB\xBF"
                    "c\xE2\x80\xA8"
                    "d\xF3\xA0\x81\x81",
                    "a<U+200B>b<U+FEFF>c<U+2028>d<U+E0041>",
                    "a\\u200bb\\ufeffc\\u2028d\\udb40\\udc41"},
        VisibleCase{"Controls", "\x1B[31m\x7F\xC2\x85\r", "<U+001B>[31m<U+007F><U+0085><U+000D>",
                    "\\u001b[31m\\u007f\\u0085\\r"},
        VisibleCase{"StrayBytes", "caf\xE9 \x9B \xE2\x80 \xC0\xAF \xED\xA0\x80",
                    "caf<0xE9> <0x9B> <0xE2><0x80> <0xC0><0xAF> <0xED><0xA0><0x80>",
                    "caf\\udce9 \\udc9b \\udce2\\udc80 \\udcc0\\udcaf \\udced\\udca0\\udc80"},
        VisibleCase{"OrdinaryText", "Fileload C:\\caf\xC3\xA9\\\xE6\x97\xA5.lst \xF0\x9F\x98\x80",
                    "Fileload C:\\caf\xC3\xA9\\\xE6\x97\xA5.lst \xF0\x9F\x98\x80",
                    "Fileload C:\\\\caf\xC3\xA9\\\\\xE6\x97\xA5.lst \xF0\x9F\x98\x80"}),
    morvane::test::ByName());

// A text of lines keeps its tabs and line feeds, and nothing else that acts.
TEST(VisibleText, KeepsTheLinesOfATextOfLines) {
    EXPECT_EQ(morvane::VisibleText("a\tb\r\nc\xE2\x80\xAE\n", morvane::LineEnds::Kept),
              "a\tb<U+000D>\nc<U+202E>\n");
    EXPECT_EQ(morvane::MarkupEscaped("a\tb\n<&\">"), "a\tb\n&lt;&amp;&quot;&gt;");
}

}  // namespace
