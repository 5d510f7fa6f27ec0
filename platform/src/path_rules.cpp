// SPDX-License-Identifier: MIT
#include "morvane/path_rules.h"

#include <cstring>

#include "morvane/constants.h"

namespace morvane {

// Judges paths as text, under rules that give the separators, whether drives exist and how names
// are reduced. ParentOf and NameOf split a path at its last separator, and SameName compares names
// once Taken has reduced both. IsExchangeFile combines these steps and leaves the comparison of
// directories to the function it is handed.
std::string ParentOf(const std::string& path, const PathRules& rules) {
    const auto separator = path.find_last_of(rules.separators);
    if (separator == std::string::npos) {
        return ".";
    }
    // The root keeps its separator: "/a" gives "/", while "/a/b" gives "/a".
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::string NameOf(const std::string& path, const PathRules& rules) {
    const auto separator = path.find_last_of(rules.separators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool IsAbsolute(const std::string& path, const PathRules& rules) {
    const auto separates = [&rules, &path](std::size_t at) {
        return at < path.size() && std::strchr(rules.separators, path[at]) != nullptr;
    };
    if (!rules.drives) {
        return separates(0);
    }
    const bool drive = path.size() > 1 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // Where the backslash separates, "C:\a" and "\\srv\a" are absolute; "C:a" and "\a" are not,
    // since they depend on the current directory or drive.
    return drive ? separates(2) : separates(0) && separates(1);
}

namespace {

// A name as the file system takes it: "x.txt. ." is "x.txt" on Windows ("." and ".." stay).
std::string Taken(std::string name, const PathRules& rules) {
    if (rules.dropsTrailingDots && name != "." && name != "..") {
        while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
            name.pop_back();
        }
    }
    if (rules.foldsCase) {
        for (char& c : name) {
            // Only ASCII letters are folded; other bytes must match exactly.
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return name;
}

}  // namespace

bool SameName(const std::string& a, const std::string& b, const PathRules& rules) {
    return Taken(a, rules) == Taken(b, rules);
}

bool IsExchangeFileName(const std::string& name, const PathRules& rules) {
    const std::string taken = Taken(name, rules);
    for (const char* file : {kCommandFileName, kBusyFileName, kStatusFileName, kReplyFileName}) {
        if (taken == Taken(file, rules)) {
            return true;
        }
    }
    return false;
}

bool IsExchangeFile(const std::string& path, const std::string& exchangeDir, const PathRules& rules,
                    const SameDirectory& sameDirectory) {
    // The name is checked first, so that sameDirectory, which may have to ask the file system, is
    // called only for a name that matches. An empty exchangeDir matches nothing.
    return !exchangeDir.empty() && IsExchangeFileName(NameOf(path, rules), rules) &&
           sameDirectory(ParentOf(path, rules), exchangeDir);
}

}  // namespace morvane
