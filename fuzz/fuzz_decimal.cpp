// SPDX-License-Identifier: MIT
// Fuzzes the decimal rules: the lenient rule never fails, the strict ones agree with it on what
// they accept, and a strict value reads back from its own decimal text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvane/leading_decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t lenient = morvane::LeadingDecimal(text);
    const auto strict = morvane::StrictDecimal(text);
    if (strict) {
        if (*strict != lenient || morvane::StrictDecimal(std::to_string(*strict)) != strict) {
            std::abort();
        }
    }
    const auto digits = morvane::UnsignedDecimal(text);
    if (digits && (!strict || *digits != *strict || *digits < 0)) {
        std::abort();
    }
    return 0;
}
