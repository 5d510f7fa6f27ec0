// SPDX-License-Identifier: MIT
// The stand-in host as a separate process on a test's exchange directory, ready once built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace morvane::test {

class StandInHost {
public:
    // Starts `hostsim` serving `exchangeDir`, with Windows paths mapped under `driveRoot`
    // (samples installed there), and waits until it serves.
    StandInHost(const std::string& hostsim, const std::string& exchangeDir,
                const std::string& driveRoot, const std::vector<std::string>& extraArgs = {});

    ChildProcess& process() { return *process_; }
    // Lines logged for answered commands (those with "=>").
    std::vector<std::string> answered();

private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace morvane::test
