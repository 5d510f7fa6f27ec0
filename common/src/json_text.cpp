// SPDX-License-Identifier: MIT
#include "morvane/json_text.h"

#include <cstddef>
#include <cstdio>

#include "morvane/utf8.h"
#include "morvane/visible_text.h"

namespace morvane {

// Writes a text as a quoted JSON string that stays plain on a terminal. JsonString walks the
// bytes: it escapes quotes, backslashes and controls, copies well-formed multi-byte characters
// whole, and hands those that ActsOnText names to JsonEscaped. Bytes outside well-formed UTF-8 get
// an escape of their own, so no input makes it fail.
std::string JsonEscaped(char32_t character) {
    char escaped[16];
    if (character <= 0xFFFF) {
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character));
    } else {
        const unsigned offset = static_cast<unsigned>(character) - 0x10000;
        std::snprintf(escaped, sizeof escaped, "\\u%04x\\u%04x", 0xD800 + (offset >> 10),
                      0xDC00 + (offset & 0x3FF));
    }
    return escaped;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char escaped[8];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
                    // Inert on a terminal: a character that acts on the text around it.
                    const char32_t character = Utf8Character(text, i, length);
                    if (ActsOnText(character)) {
                        out += JsonEscaped(character);
                    } else {
                        out.append(text, i, length);
                    }
                    i += length;
                    // i already stands past the whole sequence, so the ++i at the end of the loop
                    // must be skipped.
                    continue;
                } else {
                    std::snprintf(escaped, sizeof escaped, "\\udc%02x", c);
                    out += escaped;
                }
        }
        ++i;
    }
    return out + "\"";
}

}  // namespace morvane
