// SPDX-License-Identifier: MIT
#include "morvane/json_text.h"

#include <cstddef>
#include <cstdio>

#include "morvane/utf8.h"

namespace morvane {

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
                    out.append(text, i, length);
                    i += length;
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
