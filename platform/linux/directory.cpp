// SPDX-License-Identifier: MIT
#include "morvane/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane {

// Judges directories by what stat and access report, following links, with no state shared between
// the functions.
bool IsSameDirectory(const std::string& a, const std::string& b) noexcept {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && S_ISDIR(first.st_mode) &&
           stat(b.c_str(), &second) == 0 && S_ISDIR(second.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// An empty result means no obstacle was found; otherwise it is the reason as text.
std::string WhyUnwritable(const std::string& directory) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "not a directory";
    }
    // Making an entry takes both write and search permission, and access checks them for the real
    // user ID.
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

}  // namespace morvane
