// SPDX-License-Identifier: MIT
// The files morvanectl writes for the user: a JUnit report, a recording, a timeline page. Each
// message names the file the user gave and the system's reason.
#pragma once

#include <string>

namespace morvane::cli {

// True when two paths name the same file (or would, once made).
bool SameFile(const std::string& a, const std::string& b);

// "5 s", "0.5 s": seconds as a user typed them.
std::string FormatSeconds(double seconds);

// A file that is replaced whole each time, so that a reader, or a stop at any moment, finds the
// old text or the new. Only a regular file is ever replaced, and it keeps its mode.
class WholeFile {
public:
    // Takes `path` for writing: refused when anything but a regular file stands there, when a
    // regular file does unless `overwrite`, and when it is one of the four files of the
    // exchange directory `exchangeDir`, which would change what every call gets.
    bool Claim(const std::string& path, bool overwrite, const std::string& exchangeDir,
               std::string& error);
    bool Replace(const std::string& text, std::string& error);

private:
    std::string path_;
    bool keepMode_ = false;
    unsigned mode_ = 0;
};

}  // namespace morvane::cli
