// SPDX-License-Identifier: MIT
// The exchange directory on Windows is fixed, with its drive letter.
#include "morvane/exchange_location.h"

#include "morvane/constants.h"

namespace morvane {

std::string UserHomeDirectory() {
    return {};
}

std::string DefaultExchangeDir() {
    return kWindowsExchangeDir;
}

std::string DefaultExchangeDirDescription() {
    return kWindowsExchangeDir;
}

}  // namespace morvane
