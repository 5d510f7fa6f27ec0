// SPDX-License-Identifier: MIT
#include "morvane/private_directories.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "unique_fd.h"

namespace morvane {

// Makes a directory and whichever parents are missing, outermost first, by calling itself on the
// path cut at its last slash. A directory already there ends the descent, with its mode untouched.
bool MakePrivateDirectories(const std::string& dir, std::string& error) {
    if (DirectoryIdentity(dir)) {
        return true;
    }
    std::string trimmed = dir;
    // "/a/b//" becomes "/a/b", so that the cut below yields "/a".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        !MakePrivateDirectories(trimmed.substr(0, slash), error)) {
        return false;
    }
    if (mkdir(trimmed.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace morvane
