// SPDX-License-Identifier: MIT
// Fuzzes the stand-in host's reading of a command text: any bytes give a command or a refusal,
// and an accepted command is one of the nine, with the fields its row asks for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/command_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = morvane::ParseCommandText(text);
    if (parsed.command) {
        const int number = morvane::CommandNumber(parsed.command->id);
        if (number < 1 || number > 9 || !parsed.error.empty() ||
            parsed.command->path.find('\0') != std::string::npos) {
            std::abort();
        }
    } else if (parsed.error.empty()) {
        std::abort();  // every refusal says why
    }
    return 0;
}
