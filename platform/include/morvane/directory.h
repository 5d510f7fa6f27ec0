// SPDX-License-Identifier: MIT
// What this machine's disk says of a directory: whether two paths name one (by its identity:
// device and inode, or volume and file index, so that any spelling counts: another case on
// Windows, a trailing separator, a link to it), and why files cannot be made in one.
#pragma once

#include <string>

namespace morvane {

// False when either is no directory.
bool IsSameDirectory(const std::string& a, const std::string& b) noexcept;

// Why no file can be made in `directory` ("not a directory", the system's reason), or "" when
// one can.
std::string WhyUnwritable(const std::string& directory);

}  // namespace morvane
