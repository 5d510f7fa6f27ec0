// SPDX-License-Identifier: MIT
#include "text_pattern.h"

#include <regex>

namespace morvane::test {

// Thin wrappers over std::regex that compile the pattern on every call, so a malformed pattern
// throws std::regex_error.
bool MatchesWhole(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

std::optional<std::vector<std::string>> SearchPattern(const std::string& text,
                                                      const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        return std::nullopt;
    }
    // A group that took no part in the match becomes an empty string.
    return std::vector<std::string>(match.begin(), match.end());
}

std::string LiteralPattern(const std::string& text) {
    // Compiled once; "a.b" comes out as "a\.b".
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace morvane::test
