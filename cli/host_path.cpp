// SPDX-License-Identifier: MIT
#include "host_path.h"

#include <cstring>

namespace morvane::cli {

namespace {

bool IsSeparator(char c, const PathRules& rules) {
    // strchr also finds the terminating null of the separator list, so a null character has to be
    // ruled out first.
    return c != '\0' && std::strchr(rules.separators, c) != nullptr;
}

bool HasDriveLetter(const std::string& path) {
    const char c = path.empty() ? '\0' : path[0];
    return path.size() >= 2 && path[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

std::string WithoutDotParts(std::string path, const PathRules& rules) {
    // Strips repeated leading parts, so "././a.txt" becomes "a.txt". "../a.txt" and ".hidden"
    // stay, since a separator must follow the first dot directly.
    while (path.size() >= 2 && path[0] == '.' && IsSeparator(path[1], rules)) {
        path.erase(0, 2);
    }
    return path;
}

std::string Joined(std::string dir, const std::string& rest, char separator,
                   const PathRules& rules) {
    // An empty directory gets no separator, which would otherwise turn a relative path into a
    // rooted one.
    if (!dir.empty() && !IsSeparator(dir.back(), rules)) {
        dir += separator;
    }
    return dir + WithoutDotParts(rest, rules);
}

}  // namespace

std::string HostPath(const std::string& path, const std::string& workingDir,
                     const PathRules& rules) {
    if (path.empty()) {
        return path;
    }
    if (!rules.drives) {
        // A path already rooted in either style is left alone, even though these rules know no
        // drives.
        if (path[0] == '/' || path[0] == '\\' || HasDriveLetter(path)) {
            return path;
        }
        return Joined(workingDir, path, '/', rules);
    }
    // With working directory "D:\work", the path "\data\a.txt" becomes "D:\data\a.txt".
    if (IsSeparator(path[0], rules)) {
        if (path.size() >= 2 && IsSeparator(path[1], rules)) {
            return path;  // \\server\share
        }
        // Rooted on the working directory's drive.
        return HasDriveLetter(workingDir) ? workingDir.substr(0, 2) + path : path;
    }
    if (HasDriveLetter(path)) {
        if (path.size() >= 3 && IsSeparator(path[2], rules)) {
            return path;
        }
        // "C:name" is relative to the drive's working directory, known only for our own drive.
        const bool ownDrive =
            HasDriveLetter(workingDir) && (workingDir[0] | 0x20) == (path[0] | 0x20);
        // Drive letters are compared without regard to case. With working directory "C:\work",
        // "c:a.txt" becomes "C:\work\a.txt", while "D:a.txt" is taken from the root as "D:\a.txt".
        return ownDrive ? Joined(workingDir, path.substr(2), '\\', rules)
                        : path.substr(0, 2) + "\\" + WithoutDotParts(path.substr(2), rules);
    }
    return Joined(workingDir, path, '\\', rules);
}

}  // namespace morvane::cli
