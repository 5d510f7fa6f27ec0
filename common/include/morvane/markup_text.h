// SPDX-License-Identifier: MIT
// A text as XML or HTML element content or a double-quoted attribute value: the markup
// characters as entities, and the control characters that XML 1.0 has no place for (all but
// tab and line feed) as "?".
#pragma once

#include <string>

namespace morvane {

std::string MarkupEscaped(const std::string& text);

}  // namespace morvane
