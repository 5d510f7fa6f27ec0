// SPDX-License-Identifier: MIT
// A text as a JSON string. Well-formed UTF-8 goes through as it is; a byte that is not part of
// it (0xXX, at or above 0x80) is written as the lone surrogate \udcXX, the form Python's
// "surrogateescape" reads back into the same byte. A character that acts on the text around it
// (visible_text.h: a control, a direction mark) is a \u escape, so that the text is inert on a
// terminal.
#pragma once

#include <string>

namespace morvane {

std::string JsonString(const std::string& text);
// A character as a JSON \u escape (two, a surrogate pair, beyond U+FFFF).
std::string JsonEscaped(char32_t character);

}  // namespace morvane
