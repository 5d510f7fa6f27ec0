// SPDX-License-Identifier: MIT
// A path's folder and last name, by the platform's separators: '/' everywhere, and '\' too on
// Windows.
#pragma once

#include <string>

#include "path_style.h"

namespace morvane::hostsim {

inline std::string ParentOf(const std::string& path) {
    const auto separator = path.find_last_of(kPathSeparators);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

inline std::string NameOf(const std::string& path) {
    const auto separator = path.find_last_of(kPathSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace morvane::hostsim
