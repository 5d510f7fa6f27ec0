// SPDX-License-Identifier: MIT
#include "morvane/private_directories.h"

#include <filesystem>
#include <system_error>

namespace morvane {

// Creates the directory and its missing parents; an error counts only if no directory stands at
// the path afterwards.
bool MakePrivateDirectories(const std::string& dir, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(dir), failure);
    if (failure && !std::filesystem::is_directory(std::filesystem::path(dir))) {
        error = failure.message();
        return false;
    }
    return true;
}

}  // namespace morvane
