// SPDX-License-Identifier: MIT
// The exchange directory of one test process, and what the platform's files do in it; one
// implementation per platform (linux/, windows/), chosen in this folder's CMakeLists.txt.
// On Linux each process has its own folder under the build's test base, named to the test build
// of the library and to every child through MORVANE_TEST_EXCHANGE_DIR, so that the tests run side
// by side. Under Wine, where the suite runs alone, the base itself.
#pragma once

#include <filesystem>

namespace morvane::test {

// The folder (ending in a separator), made on the first call and removed when the process ends.
const std::filesystem::path& OwnExchangeDir(const char* base);

// Whether a file can be removed while another thread or process holds it open (not on Windows,
// which opens files without leave to delete them): a host there may keep a file in place that
// the library removes.
extern const bool kOpenFilesCanBeRemoved;

}  // namespace morvane::test
