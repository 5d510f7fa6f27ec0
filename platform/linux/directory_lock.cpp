// SPDX-License-Identifier: MIT
// flock on the directory itself: nothing new appears in it, and a dead holder's lock goes with
// its descriptor.
#include "morvane/directory_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {

namespace {

// The descriptor of the DirectoryLock this process holds or is waiting for, if any. A child of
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

// Gives up the turn, or the wait for one.
void Release(std::intptr_t& handle) noexcept {
    pthread_mutex_lock(&heldLockMutex);
    if (handle >= 0) {
        close(static_cast<int>(handle));
        handle = -1;
    }
    heldLockFd = -1;
    pthread_mutex_unlock(&heldLockMutex);
}

}  // namespace

void OnFork(void (*before)(), void (*inParent)(), void (*inChild)()) noexcept {
    forkHandlers = {before, inParent, inChild};
    pthread_atfork(BeforeFork, InParent, InChild);
}

DirectoryLock::DirectoryLock(const std::string& directory) noexcept {
    pthread_mutex_lock(&heldLockMutex);
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    handle_ = fd;
    heldLockFd = fd;
    pthread_mutex_unlock(&heldLockMutex);
    if (fd < 0) {
        return;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Release(handle_);
            return;
        }
    }
}

DirectoryLock::~DirectoryLock() {
    Release(handle_);
}

}  // namespace morvane
