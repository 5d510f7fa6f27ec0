// SPDX-License-Identifier: MIT
#include "script.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <ostream>
#include <string>

#include "param_name.h"

namespace {

using morvane::hostsim::ParseCsv;
using morvane::hostsim::ParseScriptList;
using morvane::hostsim::Script;
using morvane::hostsim::Step;

// One input mixes CRLF and LF endings, padded fields, both hex cases, an empty payload after a
// trailing comma and a last line without a newline. Addresses 0 and 255 are the accepted ends of
// the range.
TEST(ScriptList, ReadsStepsSkippingCommentsAndBlankLines) {
    const auto parsed = ParseScriptList(
        "# header\r\n\r\n12,REPORT_PRESENT,01 a0 FF\r\n255 , CHANGE_VALUE ,\n"
        "0,PING");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Script expected = {Step{12, "REPORT_PRESENT", {0x01, 0xA0, 0xFF}},
                             Step{255, "CHANGE_VALUE", {}}, Step{0, "PING", {}}};
    EXPECT_EQ(parsed.steps, expected);
}

// Compares steps, not text, so the renderer may choose its own layout as long as the parser gets
// the same script back. A zero byte and an empty payload are included because both could get lost
// on the way.
TEST(ScriptList, RendersWhatItReads) {
    const Script script = {Step{1, "A", {0x00, 0x7F}}, Step{200, "B_2", {}}};
    const auto parsed = ParseScriptList(morvane::hostsim::RenderScriptList(script));
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.steps, script);
}

struct BadText {
    const char* name;
    friend void PrintTo(const BadText& b, std::ostream* out) { *out << b.name; }
    const char* text;
    // Counted from 1 over the raw text, comments and blank lines included.
    int line;
};

class BadScriptList : public ::testing::TestWithParam<BadText> {};

TEST_P(BadScriptList, NamesTheLine) {
    const auto parsed = ParseScriptList(GetParam().text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.errorLine, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Lists, BadScriptList,
                         ::testing::Values(BadText{"AddressTooLarge", "1,A\n256,B\n", 2},
                                           BadText{"NegativeAddress", "-1,A\n", 1},
                                           BadText{"NoMessage", "# c\n\n3\n", 3},
                                           BadText{"MessageWithBlank", "3,TWO WORDS\n", 1},
                                           BadText{"MessageStartsWithDigit", "3,9A\n", 1},
                                           BadText{"OddHex", "3,A,123\n", 1},
                                           BadText{"NotHex", "3,A,GG\n", 1},
                                           BadText{"TooManyFields", "3,A,01,02\n", 1}),
                         morvane::test::ByName());

// Rows here hold only message and payload, so the address 7 comes from the second argument. CLEAR
// has no comma at all and still gives a step with an empty payload.
TEST(Csv, GivesEveryRowTheCommandsAddress) {
    const auto parsed = ParseCsv("message,payload\nREQUEST_VALUE,00 04\nCLEAR\n", 7);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Script expected = {Step{7, "REQUEST_VALUE", {0x00, 0x04}}, Step{7, "CLEAR", {}}};
    EXPECT_EQ(parsed.steps, expected);
}

TEST(Csv, MalformedRowNamesItsLine) {
    const auto parsed = ParseCsv("message,payload\nOK\nBAD,01,02\n", 7);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.errorLine, 3);
}

TEST(Xml, IsWellFormedAndCarriesEveryStep) {
    const Script script = {Step{1, "A", {0x10}}, Step{2, "B", {}}};
    const std::string xml = morvane::hostsim::RenderXml(script);
    pugi::xml_document document;
    // Parsing with a separate XML library proves well-formedness; a failure here ends the test,
    // since the lookups below would have no document to search.
    ASSERT_TRUE(document.load_string(xml.c_str()));
    const pugi::xml_node root = document.child("morvane-script");
    EXPECT_EQ(root.attribute("steps").as_int(), 2);
    const pugi::xml_node first = root.child("step");
    EXPECT_EQ(first.attribute("address").as_int(), 1);
    EXPECT_STREQ(first.attribute("message").value(), "A");
    // The payload is hex text: byte 0x10 appears as "10", not as decimal 16.
    EXPECT_STREQ(first.attribute("payload").value(), "10");
    // Going through the sibling also checks that steps keep their script order. A missing node
    // would yield an empty string and fail the comparison, not crash.
    EXPECT_STREQ(first.next_sibling("step").attribute("message").value(), "B");
}

}  // namespace
