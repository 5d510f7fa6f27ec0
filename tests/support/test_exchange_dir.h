// SPDX-License-Identifier: MIT
// The exchange directory of one test process: its own folder under the build's test base, named
// to the test build of the library and to every child through MORVANE_TEST_EXCHANGE_DIR, so
// that the tests run side by side. Under Wine, where the suite runs alone, the base itself.
#pragma once

#include <filesystem>

namespace morvane::test {

// The folder (ending in a separator), made on the first call and removed when the process ends.
const std::filesystem::path& OwnExchangeDir(const char* base);

}  // namespace morvane::test
