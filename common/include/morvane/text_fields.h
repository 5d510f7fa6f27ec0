// SPDX-License-Identifier: MIT
// Splitting a line of text at its commas, the one field separator of every format the host reads.
#pragma once

#include <string_view>
#include <vector>

namespace morvane {

// The fields between commas, as they stand; a text without a comma is one field.
inline std::vector<std::string_view> SplitAtCommas(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        text.remove_prefix(comma + 1);
    }
}

}  // namespace morvane
