// SPDX-License-Identifier: MIT
// morvanectl run as a child on the test exchange directory, for the CLI's suites.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_exchange_dir.h"

namespace morvane::test {

// The directory the stand-in host serves and the test library talks through.
inline const std::filesystem::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);

// morvanectl with these arguments, run to its end.
inline CommandResult Ctl(std::vector<std::string> args) {
    args.insert(args.begin(), MORVANECTL);
    return RunCommand(args);
}

}  // namespace morvane::test
