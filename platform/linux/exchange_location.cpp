// SPDX-License-Identifier: MIT
// The home from the password database, so that no environment setting can move the exchange
// directory somewhere shared.
#include "morvane/exchange_location.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "morvane/constants.h"

namespace morvane {

std::string UserHomeDirectory() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    std::string dir = found->pw_dir;
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string DefaultExchangeDir() {
    const std::string home = UserHomeDirectory();
    return home.empty() ? home : home + kPosixExchangeSubdir;
}

std::string DefaultExchangeDirDescription() {
    return std::string("~/") + kPosixExchangeSubdir + " of the calling user";
}

}  // namespace morvane
