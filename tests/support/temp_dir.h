// SPDX-License-Identifier: MIT
// A fresh private directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace morvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory as the exchange engine wants it: with a trailing separator.
    std::string withSeparator() const;

private:
    std::filesystem::path path_;
};

// Small file helpers for tests.
bool Exists(const std::filesystem::path& path);
std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const std::string& text);

}  // namespace morvane::test
