// SPDX-License-Identifier: MIT
#include "morvane/this_process.h"

#include <windows.h>

namespace morvane {

std::int64_t ThisProcessId() noexcept {
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

// The process's own environment, not the C run time's copy of it: the one a library loaded
// into the process reads.
std::string EnvironmentValue(const char* name) {
    char value[MAX_PATH + 1];
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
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
