// SPDX-License-Identifier: MIT
// Windows: a named mutex, named after the directory's identity, so that c:\mva\tmp\ and
// C:/MVA/tmp are one directory.
#include "morvane/directory_claim.h"

#include <windows.h>

#include <cstdio>

#include "handle.h"
#include "last_error.h"

namespace morvane {

// Holds a claim by keeping a named mutex open: the mutex's existence is the claim, so Take asks
// for no ownership and never waits. The system drops the name once its last handle closes, which
// also frees the claim of a process that died. The destructor closes the handle by wrapping it in
// a Handle.
DirectoryClaim::~DirectoryClaim() {
    const Handle held(reinterpret_cast<HANDLE>(handle_));
}

DirectoryClaim::Result DirectoryClaim::Take(const std::string& dir, const char* owner,
                                            std::string& error) {
    const auto key = DirectoryIdOf(dir);
    if (!key) {
        error = "cannot open " + dir + ": " + LastError();
        return Result::Failed;
    }
    char name[128];
    std::snprintf(name, sizeof name, "Local\\%s.%08lx.%08lx%08lx", owner,
                  static_cast<unsigned long>(key->volume),
                  static_cast<unsigned long>(key->indexHigh),
                  static_cast<unsigned long>(key->indexLow));
    Handle mutex(::CreateMutexA(nullptr, FALSE, name));
    if (!mutex.valid()) {
        error = "cannot claim " + dir + ": " + LastError();
        return Result::Failed;
    }
    // Creating a name that exists succeeds and opens it, so only the last error tells the two
    // apart. A second Take of the same directory by this object ends here too.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        return Result::HeldElsewhere;
    }
    // Wraps the earlier claim's handle, to be closed on return, once the new claim is certain.
    const Handle held(reinterpret_cast<HANDLE>(handle_));
    handle_ = reinterpret_cast<std::intptr_t>(mutex.release());
    return Result::Claimed;
}

}  // namespace morvane
