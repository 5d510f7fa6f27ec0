// SPDX-License-Identifier: MIT
// Well-formed UTF-8, by one rule for everything that shows or logs text.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane {

// The length of the well-formed UTF-8 sequence that starts at `text[at]`: 1 for ASCII, 2 to 4
// for a multi-byte character (no overlong form, no surrogate, nothing above U+10FFFF), or 0
// when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace morvane
