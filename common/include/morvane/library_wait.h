// SPDX-License-Identifier: MIT
// The library's wait as the help texts and the rules say it, made from its constants
// (constants.h), so that no text states the number of looks or their time again.
#pragma once

#include <string>

namespace morvane {

// "ten looks": the looks after which a wait gives up.
std::string LookLimitText();
// "2 s": how long those looks last at the fixed interval.
std::string LibraryWaitText();

}  // namespace morvane
