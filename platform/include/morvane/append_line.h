// SPDX-License-Identifier: MIT
// A line appended to a shared file (the library's trace) in one write, so that lines of
// several processes sharing the file never mix.
#pragma once

#include <string>

namespace morvane {

// Appends `line` to the file at `path`. The file is created for its owner alone where there is
// none (0600 on POSIX, the directory's default access on Windows) and never truncated; what is
// not a regular file (a symbolic link, a reparse point, a FIFO, a device) is never written or
// waited on. Anything that fails leaves the line unwritten, in silence.
void AppendLine(const std::string& path, const std::string& line) noexcept;

}  // namespace morvane
