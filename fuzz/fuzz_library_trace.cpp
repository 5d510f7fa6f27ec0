// SPDX-License-Identifier: MIT
// Fuzzes the reader of the library's trace: whatever a trace file holds, every call taken
// formats to a line that reads back to the same call, and formats again to the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvane/library_trace.h"
#include "morvane/trace_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const morvane::LibraryTrace trace = morvane::ParseLibraryTrace(text);
    for (const morvane::TracedCall& call : trace.calls) {
        const std::string line = morvane::FormatTraceLine(call);
        const auto again = morvane::ParseTraceLine(line);
        if (!again || !(*again == call) || morvane::FormatTraceLine(*again) != line) {
            std::abort();
        }
    }
    return 0;
}
