// SPDX-License-Identifier: MIT
// Windows: no change is told; each wait is a look, which ends early only for a stop request,
// and tells a directory that is no longer the one opened (removed, moved, or replaced) as lost.
#include "morvane/directory_changes.h"

#include <windows.h>

#include <algorithm>

#include "handle.h"
#include "last_error.h"
#include "morvane/stop_request.h"

namespace morvane {

struct DirectoryChanges::State {
    std::string dir;
    DirectoryId id;
};

DirectoryChanges::DirectoryChanges(int lookMs)
    : state_(std::make_unique<State>()), lookMs_(lookMs) {}
DirectoryChanges::~DirectoryChanges() = default;

bool DirectoryChanges::Told() noexcept {
    return false;
}

bool DirectoryChanges::Open(const std::string& dir, std::string& error) {
    state_->dir = dir;
    const DWORD attributes = ::GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = "cannot watch " + dir + ": no such directory";
        return false;
    }
    const auto id = DirectoryIdOf(dir);
    if (!id) {
        error = "cannot watch " + dir + ": " + LastError();
        return false;
    }
    state_->id = *id;
    return true;
}

DirectoryChanges::Wake DirectoryChanges::Wait(int ms, int) {
    if (WaitForStopRequest(ms < 0 ? lookMs_ : std::clamp(ms, 0, lookMs_))) {
        return Wake::Stop;
    }
    const auto id = DirectoryIdOf(state_->dir);
    return id && *id == state_->id ? Wake::Changed : Wake::Lost;
}

bool DirectoryChanges::Read(const std::function<void(const DirectoryChange&)>&) {
    return false;
}

}  // namespace morvane
