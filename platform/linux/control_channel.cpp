// SPDX-License-Identifier: MIT
// Linux: a FIFO, with a writer of our own so that it never reads as ended.
#include "morvane/control_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "unique_fd.h"

namespace morvane {

namespace {

// Read in portions of at most this much, so that a flood never keeps the reader from its work.
constexpr std::size_t kPortion = 64 * 1024;

void CloseIfOpen(std::intptr_t& fd) {
    if (fd >= 0) {
        close(static_cast<int>(fd));
        fd = -1;
    }
}

}  // namespace

ControlChannel::Kind ControlChannel::ThisMachines() noexcept {
    return Kind::Fifo;
}

ControlChannel::~ControlChannel() {
    CloseIfOpen(handle_);
    CloseIfOpen(keeper_);
}

bool ControlChannel::Open(const std::string& path, std::string& error) {
    CloseIfOpen(handle_);
    CloseIfOpen(keeper_);
    path_ = path;
    if (!PathIdentity(path) && mkfifo(path.c_str(), 0600) != 0) {
        error = "cannot make the control FIFO " + path + ": " + std::strerror(errno);
        return false;
    }
    UniqueFd control(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!control.valid() || fstat(control.get(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
        error = "the control path " + path + " is not a FIFO of ours";
        return false;
    }
    handle_ = control.release();
    device_ = info.st_dev;
    index_ = info.st_ino;
    keeper_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return true;
}

int ControlChannel::Descriptor() const noexcept {
    return static_cast<int>(handle_);
}

std::string ControlChannel::Read() {
    std::string text(kPortion, '\0');
    ssize_t got;
    while ((got = read(static_cast<int>(handle_), text.data(), text.size())) < 0 &&
           errno == EINTR) {
    }
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

bool ControlChannel::Gone() const {
    const auto now = PathIdentity(path_);
    return !now || now->device != device_ || now->inode != index_;
}

}  // namespace morvane
