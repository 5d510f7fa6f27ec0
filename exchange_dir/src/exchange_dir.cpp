// SPDX-License-Identifier: MIT
// The exchange directory is the platform's own (morvane/exchange_location.h) unless a build fixes
// another absolute directory with MORVANE_EXCHANGE_DIR. The test build alone
// (MORVANE_TEST_BUILD) takes the absolute directory that MORVANE_TEST_EXCHANGE_DIR names, so that
// each test has one of its own; it is never installed.
#include "morvane/exchange_dir.h"

#include "morvane/exchange_location.h"
#ifdef MORVANE_TEST_BUILD
#include "morvane/path_rules.h"
#include "morvane/this_process.h"
#endif

namespace morvane {

namespace {

#ifdef MORVANE_TEST_BUILD
// The directory a test names, with its trailing separator, or "" when none is named.
std::string NamedTestDir() {
    const PathRules& rules = ThisMachinesPaths();
    std::string dir = EnvironmentValue("MORVANE_TEST_EXCHANGE_DIR");
    if (!IsAbsolute(dir, rules)) {
        return {};
    }
    if (dir.find_last_of(rules.separators) != dir.size() - 1) {
        dir += rules.separator;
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
    return DefaultExchangeDir();
#endif
}

std::string ExchangeDirDescription() {
#ifdef MORVANE_TEST_BUILD
    return FixedExchangeDir();
#elif defined(MORVANE_EXCHANGE_DIR)
    return MORVANE_EXCHANGE_DIR;
#else
    return DefaultExchangeDirDescription();
#endif
}

}  // namespace morvane
