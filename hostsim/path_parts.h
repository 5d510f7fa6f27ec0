// SPDX-License-Identifier: MIT
// A path's folder and last name, by a platform's path style: '/' everywhere, and '\' too on
// Windows. The style is a value the file store gives, so that either is tried on any machine.
#pragma once

#include <string>

namespace morvane::hostsim {

struct PathStyle {
    const char* separators;  // every character that separates
    char separator;          // the one the host writes
};
inline constexpr PathStyle kPosixPaths{"/", '/'};
inline constexpr PathStyle kWindowsPaths{"/\\", '\\'};

inline std::string ParentOf(const std::string& path, PathStyle style) {
    const auto separator = path.find_last_of(style.separators);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

inline std::string NameOf(const std::string& path, PathStyle style) {
    const auto separator = path.find_last_of(style.separators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace morvane::hostsim
