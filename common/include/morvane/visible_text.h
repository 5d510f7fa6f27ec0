// SPDX-License-Identifier: MIT
// A text shown to a person (a terminal, a page, a report) as its bytes say, with nothing in it
// that acts on the text around it: control characters (C0, DEL, C1), the characters that steer
// the direction of the text (U+202A-U+202E, U+2066-U+2069, U+200E/F, U+061C) and the other
// format characters that draw nothing (zero-width spaces and joiners, U+FEFF, tags), and the
// line and paragraph separators, each written as a visible escape such as <U+202E>; a byte that
// is not part of well-formed UTF-8 as <0xE9>. Every writer of text for a person uses it, so that
// FileLoad,004,C:\<U+202E>tsl.daol is never drawn as C:\load.lst.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// True for a character that VisibleText escapes.
bool ActsOnText(char32_t character);

enum class LineEnds {
    Escaped,  // a text of one line: a tab or a line end in it is escaped too
    Kept,     // a text of lines: tab and line feed stay
};

std::string VisibleText(std::string_view text, LineEnds lineEnds = LineEnds::Escaped);

// The character that the well-formed UTF-8 sequence of `length` bytes at `text[at]` encodes.
char32_t Utf8Character(std::string_view text, std::size_t at, std::size_t length);

}  // namespace morvane
