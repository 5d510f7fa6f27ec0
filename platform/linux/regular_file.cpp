// SPDX-License-Identifier: MIT
#include "morvane/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "file_io.h"

namespace morvane {

// Opens a path for reading only when a regular file stands there, and records its presence, size,
// times and identity. The constructor looks at the path first and opens it second, and settles the
// result again after opening, since the path may change in between. Read and Seek work on the
// descriptor kept in handle_ and fail while nothing is open; the destructor closes it.
RegularFile::RegularFile(const std::string& path, Links links) noexcept {
    struct stat info {};
    const int looked =
        links == Links::Follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    if (looked != 0) {
        return;
    }
    present_ = true;
    plain_ = S_ISREG(info.st_mode);
    if (!plain_) {
        return;
    }
    const OpenedRegular opened =
        OpenRegular(path, O_RDONLY | (links == Links::DoNotFollow ? O_NOFOLLOW : 0));
    if (opened.fd < 0) {
        if (opened.error == 0) {
            plain_ = false;  // replaced by something else since it was looked at
        } else {
            // Removed since it was looked at; anything else that cannot be opened stands there.
            present_ = opened.error != ENOENT;
        }
        return;
    }
    const int fd = opened.fd;
    info = opened.info;
    if (info.st_nlink == 0) {
        present_ = false;  // removed while it was being opened: no longer at the path
        close(fd);
        return;
    }
    handle_ = fd;
    open_ = true;
    size_ = static_cast<std::uint64_t>(info.st_size);
    modifiedNs_ = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    struct statx made {};
    // The empty name with AT_EMPTY_PATH asks about the descriptor itself. Not every file system
    // records a birth time, so the mask tells whether the field was filled.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &made) == 0 &&
        (made.stx_mask & STATX_BTIME) != 0) {
        createdNs_ =
            static_cast<long long>(made.stx_btime.tv_sec) * 1000000000LL + made.stx_btime.tv_nsec;
    }
    volume_ = static_cast<std::uint64_t>(info.st_dev);
    index_ = static_cast<std::uint64_t>(info.st_ino);
}

RegularFile::~RegularFile() {
    if (handle_ >= 0) {
        close(static_cast<int>(handle_));
    }
}

bool RegularFile::Seek(std::uint64_t offset) noexcept {
    // off_t is signed, so a larger offset would turn negative in the cast.
    return open_ && offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

long long RegularFile::Read(char* buffer, std::size_t capacity) noexcept {
    if (!open_) {
        return -1;
    }
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle_), buffer, capacity);
        // A signal that arrives before any byte does only restarts the read; 0 is the end of the
        // file.
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

}  // namespace morvane
