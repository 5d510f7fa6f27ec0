// SPDX-License-Identifier: MIT
// Where a path from a command lies on this machine. The host is a Windows program, so clients
// send Windows paths such as "C:\mva\Scripts\testload.lst"; the stand-in maps a drive-letter
// path onto DRIVE_ROOT/drive_<letter>/..., the way Wine lays out its drives. A backslash
// separates in every path, as it does for the host; a relative path is relative to the
// stand-in's working directory. With no drive root (on Windows) every path is used as it is.
#pragma once

#include <string>
#include <string_view>

namespace morvane::hostsim {

std::string MapHostPath(std::string_view path, const std::string& driveRoot);

// The drive root that makes EXCHANGE_DIR the mapped form of c:\mva\tmp\ when it ends in
// drive_c/mva/tmp (a Wine prefix's), or an empty string.
std::string DriveRootOfExchangeDir(std::string_view exchangeDir);

}  // namespace morvane::hostsim
