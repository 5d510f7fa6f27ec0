// SPDX-License-Identifier: MIT
#include "morvane/path_rules.h"

namespace morvane {

const PathRules& ThisMachinesPaths() noexcept {
    return kWindowsPaths;
}

}  // namespace morvane
