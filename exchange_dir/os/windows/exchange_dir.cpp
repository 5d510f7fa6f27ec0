// SPDX-License-Identifier: MIT
// The exchange directory on Windows: fixed, with its drive letter, unless a build fixes another.
#include "morvane/exchange_dir.h"

#include "morvane/constants.h"

namespace morvane {

std::string FixedExchangeDir() {
#ifdef MORVANE_EXCHANGE_DIR
    return MORVANE_EXCHANGE_DIR;
#else
    return kWindowsExchangeDir;
#endif
}

std::string UserHomeDirectory() {
    return {};
}

std::string ExchangeDirDescription() {
    return FixedExchangeDir();
}

}  // namespace morvane
