// SPDX-License-Identifier: MIT
#include "morvane/this_process.h"

#include <windows.h>

#include <vector>

namespace morvane {

std::int64_t ThisProcessId() noexcept {
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

std::uint64_t ThisThreadId() noexcept {
    return static_cast<std::uint64_t>(::GetCurrentThreadId());
}

// From the process's environment block, which every run time's setter changes (Python's
// os.environ, .NET's Environment), not from this run time's own copy: the one a library loaded
// into the process reads.
std::string EnvironmentValue(const char* name) {
    std::vector<char> value(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            return std::string(value.data(), length);
        }
        value.resize(length);  // too small: `length` is the size it needs
    }
}

void SetEnvironmentValue(const char* name, const std::string& value) {
    ::SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

std::string NewPrivateFile(const char* stem, std::string& why) {
    char dir[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof dir, dir);
    if (length == 0 || length > MAX_PATH || ::GetTempFileNameA(dir, stem, 0, path) == 0) {
        why = "no temporary file could be made";
        return {};
    }
    return path;
}

}  // namespace morvane
