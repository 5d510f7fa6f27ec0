// SPDX-License-Identifier: MIT
// The exchange's file operations on POSIX systems. Every open is non-blocking and checks that it
// got a regular file, so a FIFO planted at an exchange path is never waited on.
#include "platform_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "morvane/regular_file.h"

namespace morvane::os {

namespace {

// Opens a regular file without blocking, or gives -1 (and closes whatever else it opened).
int OpenRegular(const std::string& path, int flags, mode_t mode = 0) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The descriptor of the ProcessLock this process holds or is waiting for, if any. A child of
// fork() shares its open file description, and with it the lock: the child closes its copy so
// that the parent's turn ends when the parent's does.
pthread_mutex_t heldLockMutex = PTHREAD_MUTEX_INITIALIZER;
int heldLockFd = -1;

struct ForkHandlers {
    void (*before)() = nullptr;
    void (*inParent)() = nullptr;
    void (*inChild)() = nullptr;
} forkHandlers;

void BeforeFork() {
    forkHandlers.before();
    pthread_mutex_lock(&heldLockMutex);
}

void InParent() {
    pthread_mutex_unlock(&heldLockMutex);
    forkHandlers.inParent();
}

void InChild() {
    if (heldLockFd >= 0) {
        close(heldLockFd);
        heldLockFd = -1;
    }
    heldLockMutex = PTHREAD_MUTEX_INITIALIZER;
    forkHandlers.inChild();
}

}  // namespace

void OnFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept {
    forkHandlers = {before, inParent, inChild};
    pthread_atfork(BeforeFork, InParent, InChild);
}

namespace {

FileState Probe(void*, const std::string& path) noexcept {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return FileState::Absent;
    }
    if (!S_ISREG(info.st_mode)) {
        return FileState::Special;
    }
    const int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0) {
        return FileState::Absent;
    }
    close(fd);
    return FileState::Readable;
}

bool Remove(void*, const std::string& path) noexcept {
    if (unlink(path.c_str()) == 0) {
        return true;
    }
    struct stat info {};
    return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool WriteWhole(void*, const std::string& path, const char* text) noexcept {
    const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        return false;
    }
    bool whole = true;
    for (std::size_t done = 0, length = std::strlen(text); whole && done < length;) {
        const ssize_t wrote = write(fd, text + done, length - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            whole = false;
        }
    }
    if (close(fd) != 0) {
        whole = false;
    }
    if (!whole) {
        unlink(path.c_str());  // a cut command must never reach the host
    }
    return whole;
}

int ReadFirstLine(void*, const std::string& path, char* line, std::size_t size) noexcept {
    if (size == 0) {
        return -1;
    }
    RegularFile file(path, RegularFile::Links::Follow);
    const long long used = file.open() ? file.ReadUpTo(line, size - 1, true) : -1;
    if (used < 0) {
        return -1;
    }
    line[used] = '\0';
    return static_cast<int>(used);
}

}  // namespace

const ExchangeFiles& PlatformFiles() noexcept {
    static const ExchangeFiles files{nullptr, Probe, Remove, WriteWhole, ReadFirstLine};
    return files;
}

ProcessLock::ProcessLock(const std::string& directory) noexcept {
    pthread_mutex_lock(&heldLockMutex);
    fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    heldLockFd = fd_;
    pthread_mutex_unlock(&heldLockMutex);
    if (fd_ < 0) {
        return;
    }
    // flock on the directory itself: nothing new appears in it, and a dead holder's lock goes
    // with its descriptor.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Release();
            return;
        }
    }
}

void ProcessLock::Release() noexcept {
    pthread_mutex_lock(&heldLockMutex);
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    heldLockFd = -1;
    pthread_mutex_unlock(&heldLockMutex);
}

ProcessLock::~ProcessLock() {
    Release();
}

}  // namespace morvane::os
