// SPDX-License-Identifier: MIT
#include "morvane/leading_decimal.h"

#include <limits>

namespace morvane {

namespace {

// Reads 32-bit decimal numbers from text, in a lenient and a strict way. LeadingDecimal and
// HasLeadingDecimal share DigitsStart, skip white space and a sign, and ignore whatever follows
// the digits. StrictDecimal and UnsignedDecimal want the whole text to be the number and return
// nothing otherwise. Out-of-range values are clamped by the lenient reader and refused by the
// strict ones.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the digits of a leading decimal start: past the leading white space and one optional
// sign, which `negative` tells.
std::size_t DigitsStart(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

std::int32_t LeadingDecimal(std::string_view text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();

    bool negative = false;
    std::size_t i = DigitsStart(text, negative);
    // Accumulate the magnitude, stopping just past the 32-bit range so it can never overflow.
    std::int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // Once past 2147483648 the magnitude stays as it is while the remaining digits are
        // skipped. The largest it can reach is 21474836489, far inside 64 bits, and that is still
        // enough for the clamps below to see the overflow.
        if (magnitude <= kMax + 1) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // 3000000000 comes back as 2147483647, and -3000000000 as -2147483648.
    if (value > kMax) {
        return static_cast<std::int32_t>(kMax);
    }
    if (value < kMin) {
        return static_cast<std::int32_t>(kMin);
    }
    return static_cast<std::int32_t>(value);
}

// Tells a real 0 from the 0 that LeadingDecimal returns for a text without digits, such as "abc"
// or "-".
bool HasLeadingDecimal(std::string_view text) {
    bool negative = false;
    const std::size_t i = DigitsStart(text, negative);
    return i < text.size() && IsDigit(text[i]);
}

std::optional<std::int32_t> StrictDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Catches both an empty text and a sign with nothing after it.
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // One more than the maximum is let through because the sign is not applied yet:
        // -2147483648 is valid. Testing after each digit also keeps the multiplication from
        // overflowing on a long text.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Refuses 2147483648 without a minus sign, the one value that the loop's limit lets through
    // too far.
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace morvane

namespace morvane {

// Asking for a digit first shuts out the sign that StrictDecimal would accept; the rest of the
// check is left to it.
std::optional<std::int32_t> UnsignedDecimal(std::string_view text) {
    if (text.empty() || !IsDigit(text[0])) {
        return std::nullopt;
    }
    return StrictDecimal(text);
}

}  // namespace morvane
