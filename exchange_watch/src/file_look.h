// SPDX-License-Identifier: MIT
// One exchange file as the watch sees it, on every platform.
#pragma once

#include <string>

#include "morvane/snapshot.h"

namespace morvane {

// A regular file's first bytes (with `readHead`) and stamp; anything else is only present, and
// never opened.
FileView Look(const std::string& path, bool readHead);

// The system clock now, in ns since 1970, for Snapshot::takenNs.
long long SystemNowNs();

}  // namespace morvane
