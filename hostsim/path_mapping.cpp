#include "path_mapping.h"

namespace morvane::hostsim {

namespace {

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
    if (!IsDriveLetterPath(path)) {
        return WithSlashes(path);
    }
    std::string root = driveRoot;
    if (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return root + "/drive_" + Lower(path[0]) + WithSlashes(path.substr(2));
}

std::string DriveRootOfExchangeDir(std::string_view exchangeDir) {
    std::string dir = WithSlashes(exchangeDir);
    while (!dir.empty() && dir.back() == '/') {
        dir.pop_back();
    }
    const std::string suffix = "/drive_c/mva/tmp";
    if (dir.size() < suffix.size() ||
        dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    return dir.substr(0, dir.size() - suffix.size());
}

}  // namespace morvane::hostsim
