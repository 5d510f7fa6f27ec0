// SPDX-License-Identifier: MIT
// Where this machine keeps the exchange directory when a build fixes none, and the calling
// user's home, which the stand-in's drives lie beside.
#pragma once

#include <string>

namespace morvane {

// The exchange directory, ending in a separator: .mva/tmp/ in the calling user's home on Linux,
// C:\mva\tmp\ on Windows; "" when it cannot be told.
std::string DefaultExchangeDir();

// The exchange directory as help texts and manuals name it: the same for every user of an
// installed build ("~/.mva/tmp/ of the calling user"), not one user's own.
std::string DefaultExchangeDirDescription();

// The calling user's home directory from the system's account records, ending in a separator:
// never from the environment, so that no setting can move what lies under it somewhere shared.
// "" when it cannot be told, and on Windows, which keeps nothing of ours under a home.
std::string UserHomeDirectory();

}  // namespace morvane
