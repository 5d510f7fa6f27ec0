// SPDX-License-Identifier: MIT
// A small file handled whole: written, its first line read, removed. Only a regular file is ever
// written or read, and nothing waits on a FIFO or a device that stands at the path.
#pragma once

#include <cstddef>
#include <string>

namespace morvane {

// Creates the file at `path` (mode 0666 less the umask) or cuts it to nothing, and writes `text`
// whole. False when any of it failed; a file cut short is then removed, so that nothing is left
// that could pass for the whole text.
bool WriteWhole(const std::string& path, const char* text) noexcept;

// Reads the first line of a regular file, at most `size - 1` characters up to and with its line
// end, as this system's text files read (on Windows CR LF is one line end and Ctrl+Z ends the
// text), into `line`, ended by '\0'. The number of characters, 0 for a file with none, or -1
// when it cannot be read.
int ReadFirstLine(const std::string& path, char* line, std::size_t size) noexcept;

// True when nothing is left at `path`: it was removed, or there was nothing to remove. False when
// something still stands there, or when that cannot be told.
bool RemoveFile(const std::string& path) noexcept;

}  // namespace morvane
