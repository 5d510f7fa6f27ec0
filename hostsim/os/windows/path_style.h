// SPDX-License-Identifier: MIT
// Paths on Windows: '\' and '/' both separate; the host writes '\'.
#pragma once

namespace morvane::hostsim {

inline constexpr const char* kPathSeparators = "/\\";
inline constexpr char kPathSeparator = '\\';

}  // namespace morvane::hostsim
