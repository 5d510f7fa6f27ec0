// SPDX-License-Identifier: MIT
#include "morvane/markup_text.h"

#include "morvane/visible_text.h"

namespace morvane {

// Makes text fit for markup content and double-quoted attributes. VisibleText has to run first, so
// that the angle brackets of its own escapes, as in <U+202E>, become entities too.
std::string MarkupEscaped(const std::string& text) {
    std::string out;
    for (const char c : VisibleText(text, LineEnds::Kept)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace morvane
