// SPDX-License-Identifier: MIT
// The exchange's file operations on Windows, through the C run time's text-mode files as the
// host expects them, and a named mutex as the lock between processes.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform_files.h"

namespace morvane::os {

namespace {

// Only a file on a disk is a host's file: a device name or a pipe is not.
bool IsDiskFile(const std::string& path) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    return disk;
}

}  // namespace

namespace {

FileState Probe(void*, const std::string& path) noexcept {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FileState::Absent;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return FileState::Special;
    }
    return IsDiskFile(path) ? FileState::Readable : FileState::Absent;
}

bool Remove(void*, const std::string& path) noexcept {
    if (std::remove(path.c_str()) == 0) {
        return true;
    }
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WriteWhole(void*, const std::string& path, const char* text) noexcept {
    std::FILE* file = std::fopen(path.c_str(), "wt");
    if (file == nullptr) {
        return false;
    }
    bool whole = std::fputs(text, file) >= 0;
    whole = std::fflush(file) == 0 && whole;
    whole = std::fclose(file) == 0 && whole;
    if (!whole) {
        std::remove(path.c_str());  // a cut command must never reach the host
    }
    return whole;
}

int ReadFirstLine(void*, const std::string& path, char* line, std::size_t size) noexcept {
    if (size == 0 || !IsDiskFile(path)) {
        return -1;
    }
    std::FILE* file = std::fopen(path.c_str(), "rt");
    if (file == nullptr) {
        return -1;
    }
    line[0] = '\0';
    const bool got = std::fgets(line, static_cast<int>(size), file) != nullptr;
    const bool failed = !got && std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return -1;
    }
    return got ? static_cast<int>(std::strlen(line)) : 0;
}

}  // namespace

const ExchangeFiles& PlatformFiles() noexcept {
    static const ExchangeFiles files{nullptr, Probe, Remove, WriteWhole, ReadFirstLine};
    return files;
}

void OnFork(void (*)(), void (*)(), void (*)()) noexcept {}  // Windows has no fork

ProcessLock::ProcessLock(const std::string& directory) noexcept {
    // One name per directory, the same for 32-bit and 64-bit callers: FNV-1a of the directory
    // with its letters folded, since Windows paths ignore case.
    std::uint32_t hash = 2166136261u;
    for (const char c : directory) {
        const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        hash = (hash ^ static_cast<unsigned char>(folded == '/' ? '\\' : folded)) * 16777619u;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\QorSLIMbusMorvane_IF.exchange.%08lx",
                  static_cast<unsigned long>(hash));
    handle_ = ::CreateMutexA(nullptr, FALSE, name);
    if (handle_ == nullptr) {
        return;
    }
    // An abandoned mutex (its holder died) is ours all the same.
    const DWORD waited = ::WaitForSingleObject(handle_, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(handle_);
        handle_ = nullptr;
    }
}

ProcessLock::~ProcessLock() {
    if (handle_ != nullptr) {
        ::ReleaseMutex(handle_);
        ::CloseHandle(handle_);
    }
}

}  // namespace morvane::os
