// SPDX-License-Identifier: MIT
// Programs started by tests: a long-running child whose output is read line by line, and a
// one-shot command whose stdout, stderr and exit status are collected.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace morvane::test {

class ChildProcess {
public:
    // Starts argv[0] with the arguments; `environment` entries ("NAME=value") are added.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of the child's stdout and stderr, without its line end.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Reads lines until one contains `text`; false on timeout or end of output.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout);
    // Every line read so far.
    const std::vector<std::string>& lines() const { return lines_; }

    // The exit status once the child has ended within the timeout (128 + signal if killed).
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Sends SIGTERM and waits for the end.
    int terminate();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    std::optional<int> status_;
};

// Cases that need another user, a mount or a device node run only as root.
inline bool RunningAsRoot() {
    return geteuid() == 0;
}

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The caller's environment with `extra` ("NAME=value") added, each replacing the caller's entry
// of its name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra);

// The peak resident size of a process in KiB (VmHWM of /proc), or -1 when it cannot be read.
long PeakResidentKb(pid_t pid);

// Runs a command to its end, with no standard input.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {});

}  // namespace morvane::test
