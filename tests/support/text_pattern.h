// SPDX-License-Identifier: MIT
// Regular expressions for the suites, compiled in this one file: <regex>'s templates cost
// seconds of compilation in every file that instantiates them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::test {

// Whether the ECMAScript `pattern` matches the whole of `text`.
bool MatchesWhole(const std::string& text, const std::string& pattern);

// The first match of `pattern` in `text`: the whole match, then each group; none without one.
std::optional<std::vector<std::string>> SearchPattern(const std::string& text,
                                                      const std::string& pattern);

// `text` as a pattern that matches just it: a checkout's path may hold any character.
std::string LiteralPattern(const std::string& text);

}  // namespace morvane::test
