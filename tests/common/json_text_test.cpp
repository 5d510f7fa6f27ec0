// SPDX-License-Identifier: MIT
// A text as a JSON string: the escapes JSON requires, a stray byte as the lone surrogate that
// reads back into it, and a character beyond U+FFFF as a surrogate pair. What acts on the text
// around it is visible_text_test.cpp's.
#include "morvane/json_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "param_name.h"

namespace {

struct JsonCase {
    const char* name;
    friend void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }
    std::string text;
    std::string json;
};

class JsonText : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonText, IsAStringJsonReadsBack) {
    EXPECT_EQ(morvane::JsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonText,
    ::testing::Values(JsonCase{"Empty", "", "\"\""},
                      JsonCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      JsonCase{"LineEndsAndTab", "\n\r\t", "\"\\n\\r\\t\""},
                      JsonCase{"OtherControlsAndDel", std::string("\0\x01\x1F\x7F", 4),
                               "\"\\u0000\\u0001\\u001f\\u007f\""},
                      JsonCase{"Slash", "C:/a", "\"C:/a\""},
                      JsonCase{"WellFormedAsItIs", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
                      JsonCase{"StrayBytes", "\x80\xE9\xFF", "\"\\udc80\\udce9\\udcff\""},
                      JsonCase{"CutSequenceThenAscii",
                               "\xE2\x82"
                               "A",
                               "\"\\udce2\\udc82A\""}),
    morvane::test::ByName());

TEST(JsonText, EscapesACharacterAsOneOrTwoUnits) {
    EXPECT_EQ(morvane::JsonEscaped(U'\u202E'), "\\u202e");
    EXPECT_EQ(morvane::JsonEscaped(U'\uFFFF'), "\\uffff");
    EXPECT_EQ(morvane::JsonEscaped(U'\U00010000'), "\\ud800\\udc00");
    EXPECT_EQ(morvane::JsonEscaped(U'\U000E0001'), "\\udb40\\udc01");
    EXPECT_EQ(morvane::JsonEscaped(U'\U0010FFFF'), "\\udbff\\udfff");
}

}  // namespace
