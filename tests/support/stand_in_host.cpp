#include "stand_in_host.h"

#include <stdexcept>

#include "exchange_fixture.h"

namespace morvane::test {

StandInHost::StandInHost(const std::string& hostsim, const std::string& exchangeDir,
                         const std::string& driveRoot, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv = {hostsim,        "--exchange-dir", exchangeDir,
                                     "--drive-root", driveRoot,        "--install-samples"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(argv);
    if (!process_->waitForLine("serving", std::chrono::seconds(10))) {
        throw std::runtime_error("the stand-in host did not start serving");
    }
}

std::vector<std::string> StandInHost::answered() {
    // Take whatever the host has logged by now.
    while (process_->readLine(std::chrono::milliseconds(50))) {
    }
    std::vector<std::string> lines;
    for (const auto& line : process_->lines()) {
        if (line.find("=>") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::unique_ptr<StandInHost> StandInHostTest::Start(const std::vector<std::string>& faults) {
    return std::make_unique<StandInHost>(hostsim_, exchangeDir.string(), drives.path().string(),
                                         faults);
}

}  // namespace morvane::test
