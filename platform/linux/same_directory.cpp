// SPDX-License-Identifier: MIT
#include "morvane/same_directory.h"

#include <sys/stat.h>

namespace morvane {

// Compares two paths by the device and inode they lead to, links followed; false when either is
// missing or is not a directory.
bool IsSameDirectory(const std::string& a, const std::string& b) noexcept {
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && S_ISDIR(first.st_mode) &&
           stat(b.c_str(), &second) == 0 && S_ISDIR(second.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace morvane
