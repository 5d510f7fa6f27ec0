// SPDX-License-Identifier: MIT
// Where the exchange files of this platform lie.
#pragma once

#include <string>

namespace morvane {

// The fixed exchange directory, ending in a path separator, or an empty string when it cannot
// be determined (then no exchange file can be created and a command fails with -3).
std::string FixedExchangeDir();

// The fixed exchange directory as help texts and manuals name it: the same for every user of
// an installed build ("~/.mva/tmp/ of the calling user"), not one user's own.
std::string ExchangeDirDescription();

}  // namespace morvane
