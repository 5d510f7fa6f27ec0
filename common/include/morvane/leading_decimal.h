// SPDX-License-Identifier: MIT
// The one rule by which both a status line and a typed logical address become a number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane {

// Skips leading white space, takes one optional '+' or '-', then decimal digits up to the
// first non-digit. No digits give 0. A value beyond the 32-bit range saturates at the nearest
// limit rather than wrapping.
std::int32_t LeadingDecimal(std::string_view text);

// True when the text begins with a decimal integer by the rule of LeadingDecimal: at least one
// digit after the leading white space and the optional sign.
bool HasLeadingDecimal(std::string_view text);

// A signed decimal integer and nothing else: one optional sign, digits, no blanks, within the
// 32-bit range. Anything else gives no value.
std::optional<std::int32_t> StrictDecimal(std::string_view text);

// Decimal digits and nothing else, within the 32-bit range: no sign, no blanks.
std::optional<std::int32_t> UnsignedDecimal(std::string_view text);

}  // namespace morvane
