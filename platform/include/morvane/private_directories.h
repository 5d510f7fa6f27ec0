// SPDX-License-Identifier: MIT
// A directory made with its missing parents, private to the user where the system allows.
#pragma once

#include <string>

namespace morvane {

// True when `dir` is a directory now; `error` says why not.
bool MakePrivateDirectories(const std::string& dir, std::string& error);

}  // namespace morvane
