// SPDX-License-Identifier: MIT
// How a platform spells paths and tells two names apart: which characters separate, whether a
// drive letter begins a path, and which spellings of a last name Windows takes for one file
// (letters in either case, trailing dots and spaces dropped). The rules are values, so that
// either platform's are tried on any machine; the one check of "is this an exchange file" uses
// them.
#pragma once

#include <functional>
#include <string>

namespace morvane {

struct PathRules {
    const char* separators;  // every character that separates
    char separator;          // the one written
    bool drives;             // "C:" begins a path on a drive
    bool foldsCase;          // a name's letters match in either case
    bool dropsTrailingDots;  // trailing dots and spaces of a last name are not part of it
};
inline constexpr PathRules kPosixPaths{"/", '/', false, false, false};
inline constexpr PathRules kWindowsPaths{"/\\", '\\', true, true, true};

// This machine's own rules (platform/linux, platform/windows).
const PathRules& ThisMachinesPaths() noexcept;

// The folder a path lies in ("." for a bare name) and its last name.
std::string ParentOf(const std::string& path, const PathRules& rules);
std::string NameOf(const std::string& path, const PathRules& rules);

// Whether `path` begins at a root under `rules`: a separator on POSIX; a drive letter, a colon
// and a separator, or two separators (a share), on Windows.
bool IsAbsolute(const std::string& path, const PathRules& rules);

// Whether two last names name one file under `rules`.
bool SameName(const std::string& a, const std::string& b, const PathRules& rules);

// Whether `name` is the last name of one of the four exchange files under `rules`.
bool IsExchangeFileName(const std::string& name, const PathRules& rules);

// Whether two spellings of a folder are one folder: by identity on a disk, by spelling in
// memory.
using SameDirectory = std::function<bool(const std::string& a, const std::string& b)>;

// Whether `path` is one of the four exchange files of `exchangeDir`, by any spelling the rules
// allow: what the host must never take as a script or replace as an output, and what
// morvanectl never writes a report over.
bool IsExchangeFile(const std::string& path, const std::string& exchangeDir, const PathRules& rules,
                    const SameDirectory& sameDirectory);

}  // namespace morvane
