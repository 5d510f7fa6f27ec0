// SPDX-License-Identifier: MIT
// morvane-hostsim's command line: every option, read into one set of host options.
#pragma once

#include <optional>
#include <string>

#include "host_platform.h"
#include "morvane/scenario.h"

namespace morvane::hostsim {

// A usage error: one line on stderr, and this status.
inline constexpr int kUsageError = 2;

struct HostOptions {
    std::string exchangeDir;  // "" for the library's own
    std::string driveRoot;    // "" for the platform's default
    bool installSamples = false;
    bool clearExchangeFiles = false;  // once it holds the directory
    Rule faults;                      // the fault options, gathered into one rule for every command
    bool once = false;
    std::string scenarioFile;
    // A strict replay (--strict) or not (--lenient); nothing: as the scenario's header says.
    std::optional<bool> strict;
    bool allowRepeats = false;  // a command only used-up rules match takes the first again
    std::string controlPath;
    bool jsonLog = false;
    int readyFd = -1;
    std::string logFile;
    bool background = false;
};

// Reads the command line into `options`; the exit status when the program ends here (--help,
// --version, a usage error, told on stderr), nothing when it goes on to serve.
std::optional<int> ReadCommandLine(int argc, char** argv, const PlatformTraits& traits,
                                   HostOptions& options);

}  // namespace morvane::hostsim
