// SPDX-License-Identifier: MIT
// A text as a JSON string. Well-formed UTF-8 goes through as it is; a byte that is not part of
// it (0xXX, at or above 0x80) is written as the lone surrogate \udcXX, the form Python's
// "surrogateescape" reads back into the same byte.
#pragma once

#include <string>

namespace morvane {

std::string JsonString(const std::string& text);

}  // namespace morvane
