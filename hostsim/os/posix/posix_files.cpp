// SPDX-License-Identifier: MIT
#include "posix_files.h"

#include <unistd.h>

#include <utility>

namespace morvane::hostsim::os {

// Keeps descriptors under one owner, with -1 for none, and identifies files by device and inode;
// moves and close() go through release(), which empties the owner first.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release() {
    return std::exchange(fd_, -1);
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

bool UniqueFd::close() {
    // Given up before closing, so the destructor cannot close the number again even on failure;
    // with none held this returns false.
    return ::close(release()) == 0;
}

std::optional<FileIdentity> DirectoryIdentity(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> PathIdentity(const std::string& path) {
    struct stat info {};
    // A dangling link still has an identity here.
    if (lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

bool IsRegularFile(int fd, struct stat& info) {
    // For a directory, info is filled though the result is false.
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace morvane::hostsim::os
