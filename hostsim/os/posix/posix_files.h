// SPDX-License-Identifier: MIT
// What both halves of the POSIX platform share: owned descriptors, a file's identity, and the
// test for a regular file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace morvane::hostsim::os {

// A descriptor closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);
    // Closes now; false when the close reports an error (a write that did not reach the file).
    bool close();

private:
    int fd_ = -1;
};

// A file's device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The identity of the directory `path` names, following links; nothing when it is no directory.
std::optional<FileIdentity> DirectoryIdentity(const std::string& path);
// The identity of what `path` itself is, a link not followed.
std::optional<FileIdentity> PathIdentity(const std::string& path);

// Whether an open descriptor is a regular file; `info` gets its status.
bool IsRegularFile(int fd, struct stat& info);

}  // namespace morvane::hostsim::os
