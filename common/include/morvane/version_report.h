// SPDX-License-Identifier: MIT
// What the tools print for --version: their own version, the library's, and the exchange
// directory this build uses.
#pragma once

#include <string>

namespace morvane {

// `libraryVersion` as QorSLIMbusMVGetDLLVersion tells it: major * 256 + minor.
inline std::string VersionReport(const std::string& tool, const std::string& toolVersion,
                                 int libraryVersion, const std::string& exchangeDir) {
    const int minor = libraryVersion % 256;
    return tool + " " + toolVersion + "\nQorSLIMbusMorvane_IF library " +
           std::to_string(libraryVersion / 256) + "." + (minor < 10 ? "0" : "") +
           std::to_string(minor) + "\nexchange directory " + exchangeDir;
}

}  // namespace morvane
