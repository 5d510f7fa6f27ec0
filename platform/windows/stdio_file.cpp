// SPDX-License-Identifier: MIT
#include "morvane/stdio_file.h"

#include <io.h>

namespace morvane {

// Opens an existing file for update without truncating it, and sets an open file's length in
// bytes.
std::FILE* OpenToWriteInPlace(const std::string& path) {
    return std::fopen(path.c_str(), "r+b");
}

bool CutFile(std::FILE* file, std::size_t size) {
    return _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
}

}  // namespace morvane
