// SPDX-License-Identifier: MIT
// The library's trace of this process's own calls: morvanectl has a traced copy of the library
// compiled in, so that what its calls did comes from the library itself. Also the reading of a
// trace file, for every subcommand that takes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library_trace.h"

namespace morvane::cli {

// The most of a trace file read at once.
inline constexpr std::size_t kMaxTraceBytes = std::size_t{64} << 20;

// The trace file's lines from byte `offset` on, or nothing with `error` set. Only a regular
// file is read (never through a symbolic link, as the library writes it), and only so much.
std::optional<LibraryTrace> ReadLibraryTrace(const std::string& path, std::string& error,
                                             std::uint64_t offset = 0, bool wholeLinesOnly = false);

// A trace file that grows while it is followed (watch --trace): each Read gives the calls of the
// whole lines added since the last. A file not there yet has no lines; one that shrank was
// made anew, and is read from its start.
class TraceFollower {
public:
    explicit TraceFollower(std::string path) : path_(std::move(path)) {}
    std::optional<std::vector<TracedCall>> Read(std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::uint64_t offset_ = 0;
};

// While one lives, the library traces this process's calls: into the file MORVANE_TRACE already
// names (the user's, which keeps every line), else into a private temporary file, readable by
// its owner alone and removed at the end, with MORVANE_TRACE naming it meanwhile.
class OwnTrace {
public:
    OwnTrace();
    ~OwnTrace();
    OwnTrace(const OwnTrace&) = delete;
    OwnTrace& operator=(const OwnTrace&) = delete;

    // False when no private file could be made (`why` says why): the calls go untraced.
    bool active() const { return !path_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

    // The calls from here on are the next ones Calls gives.
    void Mark();
    // Removes the private file now, for a process about to end without its destructors; the
    // calls after it go untraced.
    void Remove();

    // This process's calls since the last Mark, in order; nothing, with `error`, when the file
    // cannot be read.
    std::optional<std::vector<TracedCall>> Calls(std::string& error) const;

private:
    std::string path_;
    std::string why_;
    bool private_ = false;
    std::uint64_t mark_ = 0;
};

}  // namespace morvane::cli
