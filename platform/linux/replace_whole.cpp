// SPDX-License-Identifier: MIT
#include "morvane/replace_whole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "file_io.h"
#include "morvane/path_rules.h"

namespace morvane {

namespace {

// Replaces a file's content as a whole: the text goes to a hidden sibling file, which is given its
// mode and owner and then renamed over the path, so that a reader finds either the old content or
// the new. A failure on the way removes the sibling and leaves the target as it was. CreationMode
// supplies the mode when there is no target to copy it from.
mode_t CreationMode() {
    // The mask can be read only by setting it, so it is put back at once; 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

Replacement Failed(Replacement::Failure failure, int error) {
    return {failure, error != 0 ? std::strerror(error) : "an unknown error"};
}

}  // namespace

Replacement ReplaceWhole(const std::string& path, const TextWriter& text, bool durable,
                         const std::function<void(const std::string&)>& temporary) {
    const auto tell = [&temporary](const std::string& name) {
        if (temporary) {
            temporary(name);
        }
    };
    mode_t mode = CreationMode();
    bool exists = false;
    struct stat target {};
    if (stat(path.c_str(), &target) == 0) {
        if (!S_ISREG(target.st_mode)) {
            return {Replacement::Failure::Target, "it is not a regular file"};
        }
        exists = true;
        mode = target.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Failed(Replacement::Failure::Target, errno);
    }
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && !S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) {
        return {Replacement::Failure::Target, "it is not a regular file"};
    }

    // Named before it is made, so that a stop that comes in between finds its name.
    std::random_device random;
    std::string name;
    int fd = -1;
    // O_EXCL refuses a name already taken, and a clash draws another suffix. "/srv/a.txt" may get
    // "/srv/.a.txt.partial-0012ab3f", in the same directory because rename cannot cross file
    // systems.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".partial-%08x", static_cast<unsigned>(random()));
        name = ParentOf(path, kPosixPaths) + "/." + NameOf(path, kPosixPaths) + suffix;
        tell(name);
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            const int error = errno;
            tell("");
            return Failed(Replacement::Failure::Write, error);
        }
    }
    if (fd < 0) {
        tell("");
        return Failed(Replacement::Failure::Write, EEXIST);
    }
    // Cleared so that a writer failing without setting errno is not reported with a stale error.
    errno = 0;
    bool ok =
        text([fd](const std::string& piece) { return WriteAll(fd, piece.data(), piece.size()); });
    ok = ok && fchmod(fd, mode) == 0;
    if (ok && exists && (target.st_uid != geteuid() || target.st_gid != getegid())) {
        ok = fchown(fd, target.st_uid, target.st_gid) == 0;
    }
    // Synced before the rename, so that after a crash the new name does not stand for data that
    // never reached the disk.
    ok = ok && (!durable || fsync(fd) == 0);
    // Saved now, because close may overwrite errno.
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    Replacement done;
    if (!ok) {
        done = Failed(Replacement::Failure::Write, error);
    } else if (std::rename(name.c_str(), path.c_str()) != 0) {
        done = Failed(Replacement::Failure::Replace, errno);
    }
    if (!done) {
        unlink(name.c_str());
    }
    // The name is withdrawn only after the rename or the unlink, so that a stop before then still
    // finds it.
    tell("");
    return done;
}

}  // namespace morvane
