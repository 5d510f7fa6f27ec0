// SPDX-License-Identifier: MIT
// A named mutex per directory, which the system hands on when its holder dies.
#include "morvane/directory_lock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace morvane {

DirectoryLock::DirectoryLock(const std::string& directory) noexcept {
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
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) {
        return;
    }
    // An abandoned mutex (its holder died) is ours all the same.
    const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

DirectoryLock::~DirectoryLock() {
    if (handle_ != -1) {
        const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
    }
}

void OnFork(void (*)(), void (*)(), void (*)()) noexcept {}  // Windows has no fork

}  // namespace morvane
