// SPDX-License-Identifier: MIT
// Paths typed in a shell name files relative to where the user stands; the host resolves a
// relative path in its own working directory instead. morvanectl therefore sends an absolute
// path, unless asked to send the text as given.
#pragma once

#include <string>

#include "morvane/path_rules.h"

namespace morvane::cli {

// `path` made absolute against `workingDir` (itself absolute), or `path` unchanged when it is
// already absolute or empty. Under rules without drives (POSIX) a path with a drive letter or a
// leading backslash is taken as a Windows path for a Windows host and left alone. Leading "./"
// parts are dropped.
std::string HostPath(const std::string& path, const std::string& workingDir,
                     const PathRules& rules);

}  // namespace morvane::cli
