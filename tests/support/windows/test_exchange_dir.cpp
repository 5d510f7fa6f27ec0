// SPDX-License-Identifier: MIT
// Windows: under Wine each suite runs as one process, and only one works on the directory the
// test build of the library was made for: the base itself.
#include "test_exchange_dir.h"

namespace morvane::test {

namespace fs = std::filesystem;

// A file is opened without leave to delete it, and so cannot be removed while it is open.
const bool kOpenFilesCanBeRemoved = false;

const fs::path& OwnExchangeDir(const char* base) {
    static const fs::path dir(base);
    return dir;
}

}  // namespace morvane::test
