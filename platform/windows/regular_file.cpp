// SPDX-License-Identifier: MIT
#include "morvane/regular_file.h"

#include <windows.h>

#include "file_io.h"

namespace morvane {

namespace {

constexpr DWORD kNotAFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;

std::uint64_t Joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

RegularFile::RegularFile(const std::string& path, Links links) noexcept {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD error = ::GetLastError();
        // A device (NUL) or a pipe has no attributes to read. Where links are followed (a path
        // a command names) it is opened to tell what it is, as a file would be; the watch,
        // whose paths are the exchange files, takes it for nothing there.
        if (links == Links::DoNotFollow || error == ERROR_FILE_NOT_FOUND ||
            error == ERROR_PATH_NOT_FOUND) {
            return;
        }
    } else {
        const DWORD notAFile =
            links == Links::Follow ? (kNotAFile & ~FILE_ATTRIBUTE_REPARSE_POINT) : kNotAFile;
        if ((attributes.dwFileAttributes & notAFile) != 0) {
            present_ = true;
            return;
        }
    }
    present_ = plain_ = true;
    const OpenedRegular opened =
        OpenRegular(path, GENERIC_READ, OPEN_EXISTING,
                    links == Links::Follow ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT);
    if (opened.file == INVALID_HANDLE_VALUE) {
        if (opened.error == 0) {
            plain_ = false;
        } else {
            present_ = opened.error != ERROR_FILE_NOT_FOUND && opened.error != ERROR_PATH_NOT_FOUND;
        }
        return;
    }
    const HANDLE file = opened.file;
    const BY_HANDLE_FILE_INFORMATION& info = opened.info;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    open_ = true;
    size_ = Joined(info.nFileSizeHigh, info.nFileSizeLow);
    // 100 ns ticks since 1601, to ns since 1970.
    constexpr long long kTicksTo1970 = 116444736000000000LL;
    modifiedNs_ = (static_cast<long long>(Joined(info.ftLastWriteTime.dwHighDateTime,
                                                 info.ftLastWriteTime.dwLowDateTime)) -
                   kTicksTo1970) *
                  100;
    volume_ = info.dwVolumeSerialNumber;
    index_ = Joined(info.nFileIndexHigh, info.nFileIndexLow);
}

RegularFile::~RegularFile() {
    if (open_) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

bool RegularFile::Seek(std::uint64_t offset) noexcept {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return open_ && offset <= 0x7FFFFFFFFFFFFFFFull &&
           ::SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN) != 0;
}

long long RegularFile::Read(char* buffer, std::size_t capacity) noexcept {
    if (!open_) {
        return -1;
    }
    DWORD got = 0;
    const DWORD asked = capacity > 0x40000000u ? 0x40000000u : static_cast<DWORD>(capacity);
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, asked, &got, nullptr)) {
        return -1;
    }
    return got;
}

}  // namespace morvane
