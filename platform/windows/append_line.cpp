// SPDX-License-Identifier: MIT
// Opened for appending only, so that each WriteFile lands whole at the file's end whoever else
// appends, and never through a reparse point.
#include "morvane/append_line.h"

#include <windows.h>

namespace morvane {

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

}  // namespace morvane
