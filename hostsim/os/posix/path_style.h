// SPDX-License-Identifier: MIT
// Paths on POSIX systems: '/' alone separates.
#pragma once

namespace morvane::hostsim {

inline constexpr const char* kPathSeparators = "/";
inline constexpr char kPathSeparator = '/';

}  // namespace morvane::hostsim
