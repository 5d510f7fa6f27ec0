// SPDX-License-Identifier: MIT
// Linux: each test process makes a folder of its own under the base, so that tests run side by
// side, and names it to the library and every child.
#include "test_exchange_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace morvane::test {

namespace fs = std::filesystem;

const bool kOpenFilesCanBeRemoved = true;

namespace {

fs::path& Made() {
    static fs::path made;
    return made;
}

void RemoveMade() {
    std::error_code ignored;
    fs::remove_all(Made(), ignored);
}

}  // namespace

const fs::path& OwnExchangeDir(const char* base) {
    static const fs::path dir = [base] {
        fs::create_directories(base);
        std::string pattern = fs::path(base) / "run-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("cannot make an exchange directory under " +
                                     std::string(base));
        }
        const std::string own = std::string(name.data()) + "/";
        setenv("MORVANE_TEST_EXCHANGE_DIR", own.c_str(), 1);
        Made() = name.data();
        std::atexit(RemoveMade);
        return fs::path(own);
    }();
    return dir;
}

}  // namespace morvane::test
