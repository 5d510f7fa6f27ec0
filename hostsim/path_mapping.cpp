// SPDX-License-Identifier: MIT
#include "path_mapping.h"

#include <vector>

namespace morvane::hostsim {

namespace {

// Translates between drive-letter paths and a local tree of drive folders. MapHostPath works on
// the text alone, without asking the file system, and DriveRootOfExchangeDir goes the other way,
// from a known folder back to the root that MapHostPath takes. When it finds no root, its empty
// result makes MapHostPath return paths unchanged.
bool IsDriveLetterPath(std::string_view path) {
    const bool letter =
        !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string WithSlashes(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

}  // namespace

std::string MapHostPath(std::string_view path, const std::string& driveRoot) {
    // Without a tree of drives the host's paths are this machine's own.
    if (driveRoot.empty()) {
        return std::string(path);
    }
    // "C:file" comes here too, since a drive path needs a separator after the colon.
    if (!IsDriveLetterPath(path)) {
        return WithSlashes(path);
    }
    std::string root = driveRoot;
    if (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    // As on Windows, ".." stops at the drive's root: the path never leaves its drive.
    std::vector<std::string_view> parts;
    std::string_view rest = path.substr(3);
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\\/");
        const std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    // With root "/r/", "C:\mva\..\..\Tmp//a.lst" becomes "/r/drive_c/Tmp/a.lst": only the drive
    // letter changes case.
    std::string mapped = root + "/drive_" + Lower(path[0]);
    for (const std::string_view part : parts) {
        mapped += '/';
        mapped += part;
    }
    // "C:\" has no parts and maps to "/r/drive_c/", still ending in a separator.
    if (parts.empty()) {
        mapped += '/';
    }
    return mapped;
}

std::string DriveRootOfExchangeDir(std::string_view exchangeDir) {
    std::string dir = WithSlashes(exchangeDir);
    while (!dir.empty() && dir.back() == '/') {
        dir.pop_back();
    }
    const std::string suffix = "/drive_c/mva/tmp";
    // The size test comes first because the subtraction below would wrap for a shorter path. The
    // comparison is case-sensitive.
    if (dir.size() < suffix.size() ||
        dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    return dir.substr(0, dir.size() - suffix.size());
}

}  // namespace morvane::hostsim
