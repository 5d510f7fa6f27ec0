// SPDX-License-Identifier: MIT
// A regular file opened for reading, and nothing else: what stands at the path is looked at
// before anything is opened, so a FIFO or a device planted there is never opened, and the open
// never blocks. Reads are bounded by the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

class RegularFile {
public:
    enum class Links {
        Follow,       // a link to a regular file is read as that file
        DoNotFollow,  // a link is something other than a regular file
    };

    RegularFile(const std::string& path, Links links) noexcept;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Something stands at the path (a file removed while it was being opened does not).
    bool present() const noexcept { return present_; }
    // What stands there is no regular file: a directory, FIFO, device, socket (or, without
    // Follow, a link). Never opened.
    bool special() const noexcept { return present_ && !plain_; }
    // Open for reading: a regular file that could be opened.
    bool open() const noexcept { return open_; }

    // Of an open file, as it was when opened.
    std::uint64_t size() const noexcept { return size_; }
    long long modifiedNs() const noexcept { return modifiedNs_; }  // since 1970, UTC
    // When it was made, where the platform and its file system tell it truly; else 0. (Not on
    // Windows, whose file systems give a file made anew under a name the making of the file that
    // had the name a little earlier.)
    long long createdNs() const noexcept { return createdNs_; }
    // Which write this is: the file, its size and its modification time, which every write
    // changes; not its change time, which a removal or a new link moves too.
    std::string Write() const;

    // The next read begins `offset` bytes into the file; false when it cannot.
    bool Seek(std::uint64_t offset) noexcept;
    // One read of at most `capacity` bytes from where the last ended: the bytes read, 0 at the
    // end, -1 on an error (interrupted reads are taken again).
    long long Read(char* buffer, std::size_t capacity) noexcept;
    // Reads until `capacity` bytes, the end, or (with `firstLine`) the first line end, which is
    // kept; bytes read past it are not counted. The count, or -1 on an error.
    long long ReadUpTo(char* buffer, std::size_t capacity, bool firstLine) noexcept;
    // At most `limit` bytes from where the last read ended; "" for a file not open or on an
    // error.
    std::string Head(std::size_t limit);

private:
    bool present_ = false;
    bool plain_ = false;
    bool open_ = false;
    std::uint64_t size_ = 0;
    long long modifiedNs_ = 0;
    long long createdNs_ = 0;
    std::uint64_t volume_ = 0;
    std::uint64_t index_ = 0;
    std::intptr_t handle_ = -1;
};

}  // namespace morvane
