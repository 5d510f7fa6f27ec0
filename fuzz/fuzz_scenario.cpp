// SPDX-License-Identifier: MIT
// Fuzzes the scenario grammar: whatever a scenario holds, every rule taken formats to a line
// that parses back to the same rule, and formats again to the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvane/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > morvane::hostsim::kMaxScenarioBytes) {
        return 0;  // refused unread by the stand-in
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = morvane::hostsim::ParseScenario(text);
    if (!parsed.error.empty() && (!parsed.rules.empty() || parsed.errorLine <= 0)) {
        std::abort();  // a refused scenario names its line and gives no rules
    }
    for (const auto& rule : parsed.rules) {
        const std::string line = morvane::hostsim::FormatRule(rule);
        const auto again = morvane::hostsim::ParseRule(line);
        if (!again.rule || !morvane::hostsim::SameRule(rule, *again.rule) ||
            morvane::hostsim::FormatRule(*again.rule) != line) {
            std::abort();
        }
    }
    return 0;
}
