// SPDX-License-Identifier: MIT
// The trace file on Windows: opened for appending only, so that each WriteFile lands whole at the
// file's end whoever else appends, and never through a reparse point.
#include <windows.h>

#include <vector>

#include "morvane/trace_line.h"
#include "platform_files.h"

namespace morvane::os::trace {

std::string NamedFile() {
    // From the process's environment block, which every run time's setter changes (Python's
    // os.environ, .NET's Environment), not from this run time's own copy.
    std::vector<char> value(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableA(kTraceVariable, value.data(),
                                                       static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            return std::string(value.data(), length);
        }
        value.resize(length);  // too small: `length` is the size it needs
    }
}

void AppendLine(const std::string& path, const std::string& line) noexcept {
    // A named pipe whose instances are taken fails at once rather than waiting.
    const HANDLE file = ::CreateFileA(
        path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
        DWORD wrote = 0;
        ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    }
    ::CloseHandle(file);
}

std::int64_t ProcessId() noexcept {
    return static_cast<std::int64_t>(::GetCurrentProcessId());
}

std::uint64_t ThreadId() noexcept {
    return static_cast<std::uint64_t>(::GetCurrentThreadId());
}

}  // namespace morvane::os::trace
