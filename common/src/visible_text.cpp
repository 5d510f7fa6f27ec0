// SPDX-License-Identifier: MIT
#include "morvane/visible_text.h"

#include <cstdio>

#include "morvane/utf8.h"

namespace morvane {

namespace {

// Rewrites text so that characters which steer or hide other text show up as escapes. VisibleText
// asks Utf8SequenceLength for the next sequence, decodes it with Utf8Character, and lets
// ActsOnText look it up in a table of ranges. Harmless characters are copied byte for byte, and
// what is not UTF-8 is escaped one byte at a time.
struct Range {
    char32_t first, last;
};

// The format characters (Unicode's Cf), the line and paragraph separators, and the controls.
constexpr Range kActing[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

}  // namespace

// Both ends of a range belong to it, and a single character is listed as a range with equal ends.
bool ActsOnText(char32_t character) {
    for (const Range& range : kActing) {
        if (character >= range.first && character <= range.last) {
            return true;
        }
    }
    return false;
}

// Checks nothing itself: length must be the nonzero result of Utf8SequenceLength for the same
// position, or the reads may pass the end of the text.
char32_t Utf8Character(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
        case 1: return byte(0);
        case 2: return static_cast<char32_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F));
        case 3:
            // The lead gives four bits and each following byte six: E2 80 AE is 0x2000, 0 and
            // 0x2E, together U+202E.
            return static_cast<char32_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 |
                                         (byte(2) & 0x3F));
        default:
            return static_cast<char32_t>((byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
                                         (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F));
    }
}

std::string VisibleText(std::string_view text, LineEnds lineEnds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        char escaped[16];
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "<0x%02X>",
                          static_cast<unsigned>(static_cast<unsigned char>(text[at])));
            out += escaped;
            // Moving on by a single byte lets a valid character right after a broken sequence
            // still be recognised.
            ++at;
            continue;
        }
        const char32_t character = Utf8Character(text, at, length);
        // A carriage return is escaped even when line ends are kept, since only tab and line feed
        // are exempt.
        const bool kept = lineEnds == LineEnds::Kept && (character == '\n' || character == '\t');
        if (ActsOnText(character) && !kept) {
            // Four digits are the minimum, not the limit: a tab gives <U+0009>, a tag character
            // <U+E0001>.
            std::snprintf(escaped, sizeof escaped, "<U+%04X>", static_cast<unsigned>(character));
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

}  // namespace morvane
