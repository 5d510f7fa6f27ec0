// SPDX-License-Identifier: MIT
// The host's files on Windows: bounded reads of disk files only, and writes through a
// temporary file beside the target that then replaces it (ReplaceFile keeps the old file's
// attributes and security; MoveFileEx places a new one).
#include <windows.h>

#include <string>

#include <algorithm>
#include <cstdio>
#include <random>

#include "file_store.h"
#include "morvane/directory.h"
#include "morvane/path_rules.h"
#include "windows_files.h"

namespace morvane::hostsim {

namespace {

using os::Handle;
using os::IsDiskFile;
using os::kShareAll;

bool WriteAll(HANDLE file, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// A reader may hold the target for a moment (the library reads the status file through the C
// run time, which does not share deletion): replacing it is tried again for a while.
bool Replace(const std::string& temporary, const std::string& path, bool exists) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (exists && ::ReplaceFileA(path.c_str(), temporary.c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            return true;
        }
        if (::MoveFileExA(temporary.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
            error != ERROR_UNABLE_TO_REMOVE_REPLACED) {
            return false;
        }
        ::Sleep(10);
    }
    return false;
}

}  // namespace

bool DiskFileStore::Write(const std::string& path, const TextProducer& produce, bool durable) {
    const std::string name = NameOf(path, kWindowsPaths);
    if (!IsWritableName(name)) {
        return false;
    }
    // Only a disk file is ever replaced: never a directory, a link, a device or a pipe.
    bool exists = false;
    {
        Handle target(
            ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (target.valid()) {
            if (!IsDiskFile(target.get())) {
                return false;
            }
            exists = true;
        } else {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                return false;
            }
        }
    }

    // Written beside the target under a name no one can foresee, created exclusively.
    std::random_device random;
    std::string temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && created == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        temporary = ParentOf(path, kWindowsPaths) + "\\." + name + suffix;
        created = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    Handle file(created);
    if (!file.valid()) {
        return false;
    }
    bool ok = WriteProduced(
        produce, [&file](const std::string& piece) { return WriteAll(file.get(), piece); });
    ok = ok && (!durable || ::FlushFileBuffers(file.get()));
    ok = file.close() && ok;
    ok = ok && Replace(temporary, path, exists);
    if (!ok) {
        ::DeleteFileA(temporary.c_str());
    }
    return ok;
}

PathRules DiskFileStore::Paths() const {
    return ThisMachinesPaths();
}

bool DiskFileStore::SameDirectory(const std::string& a, const std::string& b) {
    return IsSameDirectory(a, b);
}

}  // namespace morvane::hostsim
