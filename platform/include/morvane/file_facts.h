// SPDX-License-Identifier: MIT
// What stands at a path as its directory tells it, never opening it: whether anything does,
// how long ago a file was written, which write it is; and the making and removal of a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// Anything at the path, a link itself counting.
bool SomethingAt(const std::string& path) noexcept;

// How long ago the file at `path` was last written, by the system's clock; nothing when none is
// there.
std::optional<std::chrono::milliseconds> WrittenAgo(const std::string& path);

// Which write a disk file at `path` is (its identity or creation, last write and size), as its
// directory tells it; nothing when no file is there. The file is never opened, so that it never
// stands in the way of another process writing or removing it.
struct ListedWrite {
    std::string stamp;       // changes whenever the file is written again
    std::uint64_t size = 0;  // its bytes
};
std::optional<ListedWrite> ListedWriteOf(const std::string& path);

// Makes an empty file at `path` if nothing is there, never following a link; true when a regular
// file stands there.
bool MakeRegularFile(const std::string& path) noexcept;

}  // namespace morvane
