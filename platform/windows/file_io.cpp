// SPDX-License-Identifier: MIT
#include "file_io.h"

namespace morvane {

// Opens a path and keeps the handle only when it refers to a disk file, and writes a buffer out in
// pieces. The caller owns the handle it gets back and must close it.
OpenedRegular OpenRegular(const std::string& path, DWORD access, DWORD disposition,
                          DWORD flags) noexcept {
    OpenedRegular opened;
    const HANDLE file =
        ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        opened.error = ::GetLastError();
        return opened;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file, &opened.info)) {
        ::CloseHandle(file);
        // `error` stays 0 here, which RegularFile takes as present but not a plain file.
        return opened;
    }
    opened.file = file;
    return opened;
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) noexcept {
    for (std::size_t done = 0; done < size;) {
        const std::size_t left = size - done;
        const DWORD chunk = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
        DWORD written = 0;
        // A success that wrote nothing counts as failure, since `done` would never advance and the
        // loop would not end.
        if (!::WriteFile(file, data + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace morvane
