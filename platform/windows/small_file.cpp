// SPDX-License-Identifier: MIT
#include "morvane/small_file.h"

#include <windows.h>

#include <cstring>

#include "file_io.h"
#include "morvane/regular_file.h"

namespace morvane {

bool WriteWhole(const std::string& path, const char* text) noexcept {
    const HANDLE file = OpenRegular(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL).file;
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool whole = WriteAll(file, text, std::strlen(text));
    if (!::CloseHandle(file)) {
        whole = false;
    }
    if (!whole) {
        ::DeleteFileA(path.c_str());  // a cut text must never be taken for the whole
    }
    return whole;
}

// Read as the C run time reads a file in text mode, as Windows programs write their text files:
// CR LF is one line end, and Ctrl+Z ends the text.
int ReadFirstLine(const std::string& path, char* line, std::size_t size) noexcept {
    if (size == 0) {
        return -1;
    }
    RegularFile file(path, RegularFile::Links::Follow);
    long long used = file.open() ? file.ReadUpTo(line, size - 1, true) : -1;
    if (used < 0) {
        return -1;
    }
    if (const void* end = std::memchr(line, '\x1a', static_cast<std::size_t>(used))) {
        used = static_cast<const char*>(end) - line;
    } else if (used > 0 && line[used - 1] == '\r') {
        // Full at a CR: the LF after it would have made the two one line end.
        char next = 0;
        if (file.Read(&next, 1) == 1 && next == '\n') {
            line[used - 1] = '\n';
        }
    } else if (used > 1 && line[used - 1] == '\n' && line[used - 2] == '\r') {
        line[used - 2] = '\n';
        --used;
    }
    line[used] = '\0';
    return static_cast<int>(used);
}

bool RemoveFile(const std::string& path) noexcept {
    if (::DeleteFileA(path.c_str())) {
        return true;
    }
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace morvane
