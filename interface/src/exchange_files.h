// SPDX-License-Identifier: MIT
// The file view the exchange runs on: the four operations it does on its files, as a table of
// functions with the object they act for. The library ships one per platform (os/); tests and
// the watching tools bring their own: one that keeps files in memory, one that answers from
// what a watch saw.
#pragma once

#include <cstddef>
#include <string>

namespace morvane {

// What stands at an exchange path right now.
enum class FileState {
    Absent,    // nothing there, or a regular file that cannot be opened for reading
    Readable,  // a regular file that can be opened for reading
    Special,   // something that is not a regular file: a FIFO, a device, a socket, a directory
};

// No operation may block on a file that is not a regular file: a FIFO or a device at an
// exchange path must never freeze a caller.
struct ExchangeFiles {
    void* self = nullptr;  // handed to every operation
    FileState (*probe)(void* self, const std::string& path) noexcept = nullptr;
    // True when nothing is left at `path`: it was removed, or there was nothing to remove.
    // False when something still stands there, or when that cannot be told.
    bool (*remove)(void* self, const std::string& path) noexcept = nullptr;
    // Creates or truncates the command file and writes `text` whole, with no line end; false
    // (with nothing left at the path that could pass for a command) when any of it fails.
    bool (*writeWhole)(void* self, const std::string& path, const char* text) noexcept = nullptr;
    // Reads the first line of a regular file, at most `size - 1` characters, into `line`.
    // Returns the number of characters read, 0 for a file with none, or -1 when it cannot be
    // read.
    int (*readFirstLine)(void* self, const std::string& path, char* line,
                         std::size_t size) noexcept = nullptr;
};

// For a view that holds a file's text: its first line as `readFirstLine` gives it, at most
// `size - 1` characters up to and with the first line end.
inline int CopyFirstLine(const std::string& text, char* line, std::size_t size) noexcept {
    if (size == 0) {
        return -1;
    }
    std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    if (const std::size_t end = text.find('\n'); end < length) {
        length = end + 1;
    }
    text.copy(line, length);
    line[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace morvane
