// SPDX-License-Identifier: MIT
#include "temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace morvane::test {

namespace fs = std::filesystem;

// Makes a directory of its own under the system's temporary folder and removes it with all its
// contents on destruction; the free functions beside it check, read and write files. The steady
// clock's count and a process-wide counter make up the name.
TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() /
            ("morvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1)));
        std::error_code error;
        // False for a name already taken as well as for an error, so either way the next attempt
        // uses a new counter value.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(path_, ignored);
}

std::string TempDir::withSeparator() const {
    std::string text = path_.string();
    text += static_cast<char>(fs::path::preferred_separator);
    return text;
}

bool Exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace morvane::test
