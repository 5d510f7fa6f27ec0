// SPDX-License-Identifier: MIT
#include "windows_files.h"

#include <utility>

namespace morvane::hostsim::os {

// Gives Win32 handles a single owner and answers questions about what an open handle refers to.
// Ownership moves through release, which empties the source, and reset, which closes the handle
// held before taking the new one. DirectoryIdOf leans on this: whichever return it takes, its
// handle is closed on scope exit.
Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

HANDLE Handle::release() {
    return std::exchange(handle_, INVALID_HANDLE_VALUE);
}

void Handle::reset(HANDLE handle) {
    if (valid()) {
        ::CloseHandle(handle_);
    }
    handle_ = handle;
}

bool Handle::close() {
    // Emptied first, so the destructor's reset finds nothing to close again, even when CloseHandle
    // fails.
    const HANDLE handle = release();
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::CloseHandle(handle) != 0;
}

std::optional<DirectoryId> DirectoryIdOf(const std::string& path) {
    // CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    const Handle dir(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!dir.valid() || !::GetFileInformationByHandle(dir.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return std::nullopt;
    }
    return DirectoryId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool IsDiskFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::string LastError() {
    // Read before any other system call, since FormatMessageA may replace the thread's error code.
    const DWORD code = ::GetLastError();
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages usually end in ".\r\n", so the loop strips all these characters in whatever
    // order they stand.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace morvane::hostsim::os
