// SPDX-License-Identifier: MIT
// Text that must travel as one blank-free word (a command text inside a scenario rule): each
// blank, '%', control character and DEL becomes %XX, its byte in hexadecimal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

std::string PercentEncode(std::string_view text);
// Nothing when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view word);

}  // namespace morvane
