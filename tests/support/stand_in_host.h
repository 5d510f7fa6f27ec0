// SPDX-License-Identifier: MIT
// The stand-in host as a separate process on a test's exchange directory, ready once built.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "exchange_fixture.h"
#include "temp_dir.h"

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

// The exchange directory's fixture, which also starts the stand-in host on it, with the host's
// Windows paths mapped into a temporary drive root and the samples installed.
class StandInHostTest : public ExchangeDirTest {
protected:
    StandInHostTest(std::filesystem::path dir, std::string hostsim)
        : ExchangeDirTest(std::move(dir)), hostsim_(std::move(hostsim)) {}
    std::unique_ptr<StandInHost> Start(const std::vector<std::string>& faults = {});

    TempDir drives;

private:
    std::string hostsim_;
};

}  // namespace morvane::test
