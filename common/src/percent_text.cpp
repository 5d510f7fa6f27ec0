// SPDX-License-Identifier: MIT
#include "morvane/percent_text.h"

#include <algorithm>
#include <cstdio>

namespace morvane {

namespace {

// Packs a text into one word without blanks or control bytes, and unpacks it again. PercentEncode
// writes the space, the ASCII controls and the percent sign as % and two hex digits, and leaves
// other bytes alone, those from 0x80 up included. PercentDecode reverses this, takes hex digits of
// either case, and refuses the whole word at the first broken escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign must be escaped as well, or a literal "%20" in the text would decode to
        // a space.
        if (byte <= 0x20 || byte == 0x7F || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            // The run up to the next escape at once: a day's recording passes here.
            const std::size_t escape = std::min(word.find('%', i), word.size());
            out.append(word.substr(i, escape - i));
            // The loop's ++i then lands on the escape itself. word[i] is not a percent sign, so
            // escape is at least i + 1 and the subtraction cannot wrap below zero.
            i = escape - 1;
            continue;
        }
        // An escape cut off by the end of the word yields -1 here instead of a read past the end.
        const int high = i + 1 < word.size() ? HexDigit(word[i + 1]) : -1;
        const int low = i + 2 < word.size() ? HexDigit(word[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For %2C this is 2 * 16 + 12 = 44, a comma.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace morvane
