// SPDX-License-Identifier: MIT
// The files morvanectl writes for the user: a JUnit report, a recording, a timeline page. Each
// message names the file the user gave and the system's reason.
#pragma once

#include <cstdio>
#include <string>

namespace morvane::cli {

// True when two paths name the same file (or would, once made).
bool SameFile(const std::string& a, const std::string& b);

// "5 s", "0.5 s": seconds as a user typed them.
std::string FormatSeconds(double seconds);

// A file that is replaced whole each time (morvane/replace_whole.h), so that a reader, or a stop
// at any moment, finds the old text or the new. Only a regular file is ever replaced, and it
// keeps its mode and owner.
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
};

// A file written whole once and then extended in place, for a file that grows all day: each
// Append writes only what it adds, in one write, so that a reader, or a stop at any moment,
// finds the file as it stood after some append. A tail given at the start stays its end (the
// recording's fallback rule), written again after each addition.
class GrowingFile {
public:
    GrowingFile() = default;
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;
    ~GrowingFile();

    // As WholeFile::Claim.
    bool Claim(const std::string& path, bool overwrite, const std::string& exchangeDir,
               std::string& error) {
        path_ = path;
        return whole_.Claim(path, overwrite, exchangeDir, error);
    }
    // Replaces the file with `text` and `tail`, and holds it open for the appends.
    bool Start(const std::string& text, const std::string& tail, std::string& error);
    // Puts `text` before the tail. Refused when the file is no longer the one this wrote.
    bool Append(const std::string& text, std::string& error);
    // The file's size, tail included.
    std::size_t size() const { return end_ + tail_.size(); }

private:
    bool WriteAt(std::size_t at, const std::string& text, std::string& error);

    WholeFile whole_;
    std::string path_;
    std::string tail_;
    std::FILE* file_ = nullptr;
    std::size_t end_ = 0;  // where the tail begins
};

}  // namespace morvane::cli
