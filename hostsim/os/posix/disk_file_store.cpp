// SPDX-License-Identifier: MIT
// The host's files on POSIX systems: non-blocking bounded reads, and writes through a
// temporary file made by mkostemp and renamed over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_store.h"
#include "morvane/directory.h"
#include "morvane/path_rules.h"
#include "posix_files.h"

namespace morvane::hostsim {

namespace {

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool DiskFileStore::Write(const std::string& path, const TextProducer& produce, bool durable) {
    const std::string name = NameOf(path, kPosixPaths);
    if (!IsWritableName(name)) {
        return false;
    }
    // An existing target keeps its mode and owner; only a regular file is ever replaced.
    mode_t mode = CreationMode();
    bool exists = false;
    struct stat target {};
    if (stat(path.c_str(), &target) == 0) {
        if (!S_ISREG(target.st_mode)) {
            return false;
        }
        exists = true;
        mode = target.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    }
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && !S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode)) {
        return false;
    }

    // Written beside the target under a name no one can foresee, created exclusively, and
    // renamed over it, so a reader sees the old or the new file.
    std::string temporary = ParentOf(path, kPosixPaths) + "/." + name + ".XXXXXX";
    os::UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    bool ok = WriteProduced(produce,
                            [&fd](const std::string& piece) { return WriteAll(fd.get(), piece); });
    ok = ok && fchmod(fd.get(), mode) == 0;
    if (ok && exists && (target.st_uid != geteuid() || target.st_gid != getegid())) {
        ok = fchown(fd.get(), target.st_uid, target.st_gid) == 0;
    }
    ok = ok && (!durable || fsync(fd.get()) == 0);
    ok = fd.close() && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

PathRules DiskFileStore::Paths() const {
    return ThisMachinesPaths();
}

bool DiskFileStore::SameDirectory(const std::string& a, const std::string& b) {
    return IsSameDirectory(a, b);
}

}  // namespace morvane::hostsim
