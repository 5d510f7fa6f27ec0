// SPDX-License-Identifier: MIT
// ReplaceFile keeps the old file's attributes and security; MoveFileEx places a new one.
#include "morvane/replace_whole.h"

#include <windows.h>

#include <cstdio>
#include <random>

#include "file_io.h"
#include "handle.h"
#include "last_error.h"
#include "morvane/path_rules.h"

namespace morvane {

namespace {

// A reader may hold the target for a moment (one that does not share deletion): replacing it is
// tried again for a while.
bool Replace(const std::string& temporary, const std::string& path, bool exists) {
    // Each failure worth retrying is followed by a 10 ms pause, so 50 of them wait about half a
    // second in all.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (exists && ::ReplaceFileA(path.c_str(), temporary.c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            return true;
        }
        // Reached when there was no target, or when ReplaceFileA failed; the error judged below is
        // then the move's.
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

// Whether the target may be replaced: nothing there (`exists` false) or a disk file; else
// false with `refused`.
bool LookAtTarget(const std::string& path, bool& exists, Replacement& refused) {
    // Opens a link itself rather than what it points to, and backup semantics let a directory open
    // too, so that both are recognised and refused below.
    const HANDLE target =
        ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Only a missing file counts as a free place; a missing parent directory gives
        // ERROR_PATH_NOT_FOUND and is refused.
        if (error == ERROR_FILE_NOT_FOUND) {
            exists = false;
            return true;
        }
        refused = {Replacement::Failure::Target, LastError()};
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk =
        ::GetFileType(target) == FILE_TYPE_DISK && ::GetFileInformationByHandle(target, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    ::CloseHandle(target);
    if (!disk) {
        refused = {Replacement::Failure::Target, "it is not a regular file"};
        return false;
    }
    exists = true;
    return true;
}

}  // namespace

// The text goes to a temporary file first and is swapped in only once written and closed, so a
// failed write leaves the target as it was. `temporary`, if given, hears each name tried, then an
// empty string when the work on it is over.
Replacement ReplaceWhole(const std::string& path, const TextWriter& text, bool durable,
                         const std::function<void(const std::string&)>& temporary) {
    const auto tell = [&temporary](const std::string& name) {
        if (temporary) {
            temporary(name);
        }
    };
    // Only a disk file is ever replaced: never a directory, a link, a device or a pipe.
    bool exists = false;
    Replacement refused;
    if (!LookAtTarget(path, exists, refused)) {
        return refused;
    }

    std::random_device random;
    std::string name;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[32];
        // Padded to eight hex digits: a draw of 0xBEEF gives .partial-0000beef.
        std::snprintf(suffix, sizeof suffix, ".partial-%08x", static_cast<unsigned>(random()));
        name = ParentOf(path, kWindowsPaths) + "\\." + NameOf(path, kWindowsPaths) + suffix;
        // Told before the file is created, so the listener already knows the name whenever the
        // file exists.
        tell(name);
        // CREATE_NEW fails on a name already taken, so no other file is overwritten, and share
        // mode 0 keeps others from opening this one while it is written.
        file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name clash earns another draw, up to 16; other errors would not be cured by a new
        // name.
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            // The message is taken before the callback runs, as that may change the thread's last
            // error.
            Replacement failed{Replacement::Failure::Write, LastError()};
            tell("");
            return failed;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        tell("");
        return {Replacement::Failure::Write, "no temporary file could be made"};
    }
    bool ok = text(
        [file](const std::string& piece) { return WriteAll(file, piece.data(), piece.size()); });
    ok = ok && (!durable || ::FlushFileBuffers(file));
    Replacement done;
    if (!ok) {
        done = {Replacement::Failure::Write, LastError()};
    }
    // The handle is closed even after a failed write, and must be before the swap because it
    // shares nothing. An earlier failure keeps its own message.
    if (!::CloseHandle(file) && done) {
        done = {Replacement::Failure::Write, LastError()};
    }
    if (done && !Replace(name, path, exists)) {
        done = {Replacement::Failure::Replace, LastError()};
    }
    if (!done) {
        ::DeleteFileA(name.c_str());
    }
    tell("");
    return done;
}

}  // namespace morvane
