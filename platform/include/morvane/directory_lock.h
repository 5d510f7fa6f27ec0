// SPDX-License-Identifier: MIT
// Turns at a directory between processes of one user, and what a fork does to them: the child
// starts free of its parent's turns.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// Makes holders in separate processes of the same user take turns at one directory. It leaves
// nothing in the directory, and the system releases it when its holder dies.
class DirectoryLock {
public:
    // Waits without limit for the directory's turn. A directory that cannot be locked (one that
    // is missing) is not waited for: what the caller then does there fails on its own.
    explicit DirectoryLock(const std::string& directory) noexcept;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    std::intptr_t handle_ = -1;  // the system's hold on the turn, -1 for none
};

// Registers, once per process, what a fork() must do so that the child starts free of its
// parent's turns: `before` and `inParent` bracket the fork, `inChild` runs in the child after
// the child has dropped its copy of any DirectoryLock held. Nothing to do where there is no fork.
void OnFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept;

}  // namespace morvane
