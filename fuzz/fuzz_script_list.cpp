// SPDX-License-Identifier: MIT
// Fuzzes the script list reader: any bytes are read or refused with a line number, and a script
// that was read is written and read back to the same steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = morvane::hostsim::ParseScriptList(text);
    if (!parsed.ok) {
        if (parsed.errorLine < 1) {
            std::abort();
        }
        return 0;
    }
    const auto again =
        morvane::hostsim::ParseScriptList(morvane::hostsim::RenderScriptList(parsed.steps));
    if (!again.ok || !(again.steps == parsed.steps)) {
        std::abort();
    }
    (void)morvane::hostsim::RenderXml(parsed.steps);
    return 0;
}
