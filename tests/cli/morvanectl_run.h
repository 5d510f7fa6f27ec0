// SPDX-License-Identifier: MIT
// morvanectl run as a child on the test exchange directory, for the CLI's suites.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_exchange_dir.h"
#include "text_pattern.h"

namespace morvane::test {

// The directory the stand-in host serves and the test library talks through.
inline const std::filesystem::path kDir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);

// morvanectl with these arguments, run to its end.
inline CommandResult Ctl(std::vector<std::string> args,
                         const std::vector<std::string>& environment = {}) {
    args.insert(args.begin(), MORVANECTL);
    return RunCommand(args, environment);
}

// morvanectl with these arguments and -v, and how long its library call took by its own trace,
// from just before the call to its return (-1 when the trace does not say): the start of a
// process, which on a busy machine may take a second, is not in it.
struct TimedCall {
    CommandResult result;
    long long callMs = -1;
};
inline TimedCall TimedCtl(std::vector<std::string> args,
                          const std::vector<std::string>& environment = {}) {
    args.insert(args.begin(), "-v");
    TimedCall timed{Ctl(args, environment)};
    if (const auto stamp =
            SearchPattern(timed.result.err, R"(\+(\d+)\.(\d{3}) s  call returned)")) {
        timed.callMs = std::stoll((*stamp)[1]) * 1000 + std::stoll((*stamp)[2]);
    }
    return timed;
}

}  // namespace morvane::test
