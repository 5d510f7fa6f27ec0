// SPDX-License-Identifier: MIT
// A file replaced as a whole, for every file the tools write whole (the stand-in's outputs,
// status and reply; morvanectl's reports and pages). The new text goes to a file created
// exclusively beside the target under a name no one can foresee (".NAME.partial-" and eight
// hex digits), flushed to the disk when asked, which then takes the target's place: a reader,
// or a stop at any moment, finds the old text or the new. An existing target keeps its mode and
// owner (on Windows its attributes and security); only a regular file, or a link to one, is
// ever replaced.
#pragma once

#include <functional>
#include <string>

namespace morvane {

// Writes one piece of the text; false when it could not.
using PieceWriter = std::function<bool(const std::string& piece)>;
// Writes the whole text through the writer it is given, piece by piece; false when a write
// failed.
using TextWriter = std::function<bool(const PieceWriter& write)>;

struct Replacement {
    enum class Failure {
        None,
        Target,   // what stands at the path is no regular file, or cannot be looked at
        Write,    // the temporary file could not be made or written
        Replace,  // it could not take the target's place
    };
    Failure failure = Failure::None;
    std::string reason;  // the system's, when it failed
    explicit operator bool() const { return failure == Failure::None; }
};

// `temporary`, when given, is told the temporary file's path just before it is made, and ""
// once it is gone (renamed or removed), for a stop request that must take it away.
Replacement ReplaceWhole(const std::string& path, const TextWriter& text, bool durable,
                         const std::function<void(const std::string&)>& temporary = {});

}  // namespace morvane
