// SPDX-License-Identifier: MIT
// The exchange directory on POSIX systems: .mva/tmp/ in the calling user's home directory, taken
// from the password database so that no environment setting can move it somewhere shared. A
// build may fix another absolute directory with MORVANE_EXCHANGE_DIR. The test build alone
// (MORVANE_TEST_BUILD) takes the absolute directory that MORVANE_TEST_EXCHANGE_DIR names, so that
// each test has one of its own; it is never installed.
#include "morvane/exchange_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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

namespace {

#ifdef MORVANE_TEST_BUILD
// The directory a test names, with its trailing separator, or "" when none is named.
std::string NamedTestDir() {
    const char* named = std::getenv("MORVANE_TEST_EXCHANGE_DIR");
    if (named == nullptr || named[0] != '/') {
        return {};
    }
    std::string dir = named;
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir;
}
#endif

}  // namespace

std::string FixedExchangeDir() {
#ifdef MORVANE_TEST_BUILD
    if (std::string named = NamedTestDir(); !named.empty()) {
        return named;
    }
#endif
#ifdef MORVANE_EXCHANGE_DIR
    return MORVANE_EXCHANGE_DIR;
#else
    const std::string home = UserHomeDirectory();
    return home.empty() ? home : home + kPosixExchangeSubdir;
#endif
}

std::string ExchangeDirDescription() {
#ifdef MORVANE_TEST_BUILD
    return FixedExchangeDir();
#elif defined(MORVANE_EXCHANGE_DIR)
    return MORVANE_EXCHANGE_DIR;
#else
    return std::string("~/") + kPosixExchangeSubdir + " of the calling user";
#endif
}

}  // namespace morvane
