// SPDX-License-Identifier: MIT
// A text as one blank-free word and back: what is escaped, what is not, and a word that is no
// escape refused.
#include "morvane/percent_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PercentText, EscapesBlanksControlsPercentAndDelOnly) {
    EXPECT_EQ(morvane::PercentEncode("FileLoad,004,C:\\my scripts\\a.lst"),
              "FileLoad,004,C:\\my%20scripts\\a.lst");
    EXPECT_EQ(morvane::PercentEncode(std::string("\0\t\n\r\x1F\x7F%", 7)), "%00%09%0A%0D%1F%7F%25");
    // Bytes above 0x7F are a word's own, as they are.
    EXPECT_EQ(morvane::PercentEncode("\xC3\xA9\xFF"), "\xC3\xA9\xFF");
    EXPECT_EQ(morvane::PercentEncode("!~"), "!~");
}

TEST(PercentText, DecodesEveryByteBackAsItWas) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) {
        every += static_cast<char>(byte);
    }
    const std::string word = morvane::PercentEncode(every);
    EXPECT_EQ(word.find_first_of(" \t\n"), std::string::npos) << "one blank-free word";
    EXPECT_EQ(morvane::PercentDecode(word), every);
    EXPECT_EQ(morvane::PercentDecode("a%2fb%2Fc"), "a/b/c") << "either case of hex digit";
}

TEST(PercentText, RefusesAPercentWithoutTwoHexDigits) {
    for (const char* word : {"%", "a%", "%2", "a%2", "%G0", "%0G", "%%", "ok%2x"}) {
        EXPECT_EQ(morvane::PercentDecode(word), std::nullopt) << word;
    }
    EXPECT_EQ(morvane::PercentDecode(""), "");
}

}  // namespace
