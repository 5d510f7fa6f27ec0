// SPDX-License-Identifier: MIT
// Fuzzes the CSV import reader: the first byte is the logical address, the rest the file. Every
// step read carries that address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int address = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto parsed = morvane::hostsim::ParseCsv(text, address);
    if (!parsed.ok) {
        if (parsed.errorLine < 1) {
            std::abort();
        }
        return 0;
    }
    for (std::size_t i = 0; i < parsed.steps.size(); ++i) {
        if (parsed.steps.AddressAt(i) != address) {
            std::abort();
        }
    }
    return 0;
}
