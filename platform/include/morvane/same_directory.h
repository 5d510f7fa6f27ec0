// SPDX-License-Identifier: MIT
// Whether two paths name one directory on this machine's disk, by its identity (device and
// inode, or volume and file index), so that any spelling of it counts: another case on Windows,
// a trailing separator, a link to it.
#pragma once

#include <string>

namespace morvane {

// False when either is no directory.
bool IsSameDirectory(const std::string& a, const std::string& b) noexcept;

}  // namespace morvane
