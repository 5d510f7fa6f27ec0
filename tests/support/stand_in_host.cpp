// SPDX-License-Identifier: MIT
#include "stand_in_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace morvane::test {

// Starts the host as a child process and returns only once it has written "ready\n" to a pipe
// whose number it got as an argument. Failure at any step throws, so a built object has a host
// that reported itself ready. Its log is read separately, through process_.
StandInHost::StandInHost(const std::string& hostsim, const std::string& exchangeDir,
                         const std::string& driveRoot, const std::vector<std::string>& extraArgs) {
    // The host's own readiness signal, not a word of its log: only the write end goes to it.
    int ready[2];
    // Both ends start out closed on exec; clearing the flag on the write end alone lets the child
    // inherit it.
    if (pipe2(ready, O_CLOEXEC) != 0 || fcntl(ready[1], F_SETFD, 0) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> argv = {
        hostsim,   "--exchange-dir",    exchangeDir,  "--drive-root",
        driveRoot, "--install-samples", "--ready-fd", std::to_string(ready[1])};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    try {
        process_ = std::make_unique<ChildProcess>(argv);
    } catch (...) {
        close(ready[0]);
        close(ready[1]);
        throw;
    }
    // With the parent's copy closed, a host that exits early ends the pipe, and the wait below
    // fails at once instead of lasting the full 10 seconds.
    close(ready[1]);
    pollfd signal{ready[0], POLLIN, 0};
    char text[8] = {};
    const bool signalled = poll(&signal, 1, 10000) == 1 && read(ready[0], text, 6) == 6;
    close(ready[0]);
    if (!signalled || std::string(text) != "ready\n") {
        throw std::runtime_error("the stand-in host did not start serving");
    }
}

// Reading stops at the first 50 ms without a line. The result covers every line read since the
// start, not just those new since the last call.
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
