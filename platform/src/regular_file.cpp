// SPDX-License-Identifier: MIT
// What every platform shares: the stamp of a write and the bounded reading loop.
#include "morvane/regular_file.h"

#include <cstring>

namespace morvane {

// Builds on the platform's Read and on the facts its constructor stored. Write changes nothing: it
// joins volume, index, size and modification time into a stamp such as "8:42:100:5000", empty when
// no file is open. ReadUpTo repeats Read, which may return less than asked, and Head uses it to
// fetch the file's beginning.
std::string RegularFile::Write() const {
    if (!open_) {
        return {};
    }
    return std::to_string(volume_) + ":" + std::to_string(index_) + ":" + std::to_string(size_) +
           ":" + std::to_string(modifiedNs_);
}

long long RegularFile::ReadUpTo(char* buffer, std::size_t capacity, bool firstLine) noexcept {
    std::size_t used = 0;
    while (used < capacity) {
        const long long got = Read(buffer + used, capacity - used);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        const void* lineEnd =
            firstLine ? std::memchr(buffer + used, '\n', static_cast<std::size_t>(got)) : nullptr;
        used += static_cast<std::size_t>(got);
        if (lineEnd != nullptr) {
            // The count includes the newline: "ab\ncd" gives 3. Bytes read beyond it remain in the
            // buffer, and the file position is past them.
            return static_cast<const char*>(lineEnd) - buffer + 1;
        }
    }
    return static_cast<long long>(used);
}

std::string RegularFile::Head(std::size_t limit) {
    std::string head(open_ ? limit : 0, '\0');
    const long long got = open_ ? ReadUpTo(head.data(), head.size(), false) : 0;
    // A read that fails midway gives an empty head, not the part that came.
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

}  // namespace morvane
