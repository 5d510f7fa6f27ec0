// SPDX-License-Identifier: MIT
// One process at a time on a directory: a claim named after the directory's identity (device
// and inode, or volume and file index), not its spelling, held for as long as the claim lives
// and released by the system when its holder dies. It leaves nothing in the directory, and
// keeps out of the way of a lock that others take on the directory itself.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

class DirectoryClaim {
public:
    enum class Result { Claimed, HeldElsewhere, Failed };

    DirectoryClaim() = default;
    ~DirectoryClaim();
    DirectoryClaim(const DirectoryClaim&) = delete;
    DirectoryClaim& operator=(const DirectoryClaim&) = delete;

    // Claims `dir` in the name of `owner` (a program's name); `error` says why on Failed.
    Result Take(const std::string& dir, const char* owner, std::string& error);

private:
    std::intptr_t handle_ = -1;
};

}  // namespace morvane
