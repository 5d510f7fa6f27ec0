// SPDX-License-Identifier: MIT
// The local time of day, for logs.
#pragma once

#include <string>

namespace morvane {

// Now, as HH:MM:SS.mmm in the local time zone.
std::string LocalTimeOfDay();

}  // namespace morvane
