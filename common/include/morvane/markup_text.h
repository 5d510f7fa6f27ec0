// SPDX-License-Identifier: MIT
// A text as XML or HTML element content or a double-quoted attribute value: shown as its bytes
// say (visible_text.h: a control, a direction mark or a stray byte as <U+202E> or <0xE9>, tab
// and line feed kept), then the markup characters as entities.
#pragma once

#include <string>

namespace morvane {

std::string MarkupEscaped(const std::string& text);

}  // namespace morvane
