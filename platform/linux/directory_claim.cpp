// SPDX-License-Identifier: MIT
// Linux: an abstract socket named after the directory's device and inode. The directory is not
// kept open: an open descriptor would keep a removed directory alive, unnoticed.
#include "morvane/directory_claim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "unique_fd.h"

namespace morvane {

// Claims a directory by binding a Unix socket to an abstract name made from the owner and the
// directory's identity. The kernel lets one socket at a time hold such a name, so a second bind
// fails while the first stays open. Closing the descriptor gives the claim up, and no file is left
// behind to clean.
DirectoryClaim::~DirectoryClaim() {
    if (handle_ >= 0) {
        close(static_cast<int>(handle_));
    }
}

DirectoryClaim::Result DirectoryClaim::Take(const std::string& dir, const char* owner,
                                            std::string& error) {
    // Cleared first, so that a failure that sets no errno is reported as ENOTDIR rather than with
    // a stale error.
    errno = 0;
    const auto identity = DirectoryIdentity(dir);
    if (!identity) {
        error = "cannot open " + dir + ": " + std::strerror(errno != 0 ? errno : ENOTDIR);
        return Result::Failed;
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = "cannot claim " + dir + ": " + std::strerror(errno);
        return Result::Failed;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length =
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "%s/%llx:%llx", owner,
                      static_cast<unsigned long long>(identity->device),
                      static_cast<unsigned long long>(identity->inode));
    // The zero byte before the name counts, a terminator does not: "x/802:1f" has length 8, giving
    // 9 bytes after the offset.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        if (errno == EADDRINUSE) {
            return Result::HeldElsewhere;
        }
        error = "cannot claim " + dir + ": " + std::strerror(errno);
        return Result::Failed;
    }
    // An earlier claim is let go only once the new one is bound.
    if (handle_ >= 0) {
        close(static_cast<int>(handle_));
    }
    handle_ = fd.release();
    return Result::Claimed;
}

}  // namespace morvane
