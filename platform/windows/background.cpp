// SPDX-License-Identifier: MIT
// Windows: no background (a user starts a program in a console of its own); the log takes
// standard output's place.
#include "morvane/background.h"

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

bool ServesInBackground() noexcept {
    return false;
}

bool OpenLog(const std::string& path, bool, std::string& error) {
    if (std::freopen(path.c_str(), "a", stdout) == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

int ServeInBackground(const char*, int) {
    return -1;
}

void SignalServing(int fd) {
    (void)!_write(fd, "ready\n", 6);
    _close(fd);
}

}  // namespace morvane
