// SPDX-License-Identifier: MIT
// Opened for appending only, so that each WriteFile lands whole at the file's end whoever else
// appends, and never through a reparse point.
#include "morvane/append_line.h"

#include <windows.h>

#include "file_io.h"

namespace morvane {

void AppendLine(const std::string& path, const std::string& line) noexcept {
    // A named pipe whose instances are taken fails at once rather than waiting.
    const OpenedRegular opened = OpenRegular(path, FILE_APPEND_DATA, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE file = opened.file;
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    if ((opened.info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
        DWORD wrote = 0;
        ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr);
    }
    ::CloseHandle(file);
}

}  // namespace morvane
