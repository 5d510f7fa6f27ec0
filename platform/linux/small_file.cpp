// SPDX-License-Identifier: MIT
#include "morvane/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_io.h"
#include "morvane/regular_file.h"

namespace morvane {

// Writes, reads and removes small files, telling failure by the return value alone. WriteWhole
// empties an existing file before writing, so a failed write costs the old content too.
bool WriteWhole(const std::string& path, const char* text) noexcept {
    const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, 0666).fd;
    if (fd < 0) {
        return false;
    }
    bool whole = WriteAll(fd, text, std::strlen(text));
    // close can report a write error held back until then.
    if (close(fd) != 0) {
        whole = false;
    }
    if (!whole) {
        unlink(path.c_str());  // a cut text must never be taken for the whole
    }
    return whole;
}

int ReadFirstLine(const std::string& path, char* line, std::size_t size) noexcept {
    if (size == 0) {
        return -1;
    }
    RegularFile file(path, RegularFile::Links::Follow);
    // One byte is kept for the terminator, so a size of 1 gives an empty line. A newline that was
    // read stays in the line.
    const long long used = file.open() ? file.ReadUpTo(line, size - 1, true) : -1;
    if (used < 0) {
        return -1;
    }
    line[used] = '\0';
    return static_cast<int>(used);
}

bool RemoveFile(const std::string& path) noexcept {
    if (unlink(path.c_str()) == 0) {
        return true;
    }
    struct stat info {};
    // A file already absent counts as removed; lstat still sees a dangling link, which stat would
    // call missing.
    return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace morvane
