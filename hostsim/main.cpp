// SPDX-License-Identifier: MIT
// morvane-hostsim: a stand-in for the Morvane host application, answering the file exchange.
// The command line is read by command_line.cpp; this sets up the directory, the log, the
// scenario and the platform, and serves.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "command_line.h"
#include "disk_platform.h"
#include "exchange_server.h"
#include "host_model.h"
#include "morvane/background.h"
#include "morvane/exchange_dir.h"
#include "morvane/private_directories.h"
#include "path_mapping.h"
#include "samples.h"

namespace {

using morvane::hostsim::kExitFailure;
using morvane::hostsim::Rule;

// What is installed is logged; in the background, where stdout carries only the process ID, on
// stderr.
void InstallSamples(const std::string& driveRoot, morvane::hostsim::FileStore& files,
                    std::ostream& log) {
    for (int i = 0; i < morvane::hostsim::kSampleFileCount; ++i) {
        const auto& sample = morvane::hostsim::kSampleFiles[i];
        const std::string path = morvane::hostsim::MapHostPath(
            std::string(morvane::hostsim::kSampleFolder) + sample.name, driveRoot);
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            continue;
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        if (files.WriteAtomically(path, sample.text, true)) {
            log << "morvane-hostsim: installed sample " << path << "\n";
        } else {
            std::cerr << "morvane-hostsim: cannot install sample " << path << "\n";
        }
    }
}

// The directory served and the drive root, where the options leave them unsaid, and every path
// absolute in the background; nothing when they are known, else the exit status (told on
// stderr).
std::optional<int> SettlePlaces(const morvane::hostsim::HostPlatform& platform,
                                morvane::hostsim::HostOptions& host) {
    if (host.exchangeDir.empty()) {
        host.exchangeDir = morvane::FixedExchangeDir();
        if (host.exchangeDir.empty()) {
            std::cerr << "morvane-hostsim: no home directory for this user; use --exchange-dir\n";
            return kExitFailure;
        }
    }
    if (platform.Traits().mapsDrivePaths && host.driveRoot.empty()) {
        host.driveRoot = platform.DefaultDriveRoot(host.exchangeDir);
        if (host.driveRoot.empty()) {
            std::cerr << "morvane-hostsim: no home directory for this user; use --drive-root\n";
            return kExitFailure;
        }
    }
    if (host.background) {
        // The stand-in in the background works from the root directory: the paths it keeps
        // must not depend on where it was started.
        std::error_code ignored;
        for (std::string* path : {&host.exchangeDir, &host.driveRoot, &host.controlPath}) {
            if (!path->empty()) {
                *path = std::filesystem::absolute(*path, ignored).string();
            }
        }
    }
    return std::nullopt;
}

// The scenario file's rules, and the command line's fault options as a last rule, into
// `options`; nothing when they are read, else the exit status (told on stderr).
std::optional<int> ReadRules(morvane::hostsim::HostPlatform& platform,
                             morvane::hostsim::HostOptions& host,
                             morvane::hostsim::ServeOptions& options) {
    if (!host.scenarioFile.empty()) {
        auto read = platform.Files().Read(host.scenarioFile, morvane::hostsim::kMaxScenarioBytes);
        if (read.status != morvane::hostsim::ReadStatus::Ok) {
            std::cerr << "morvane-hostsim: cannot read the scenario " << host.scenarioFile << ": "
                      << morvane::hostsim::Describe(read.status)
                      << (read.status == morvane::hostsim::ReadStatus::TooLarge
                              ? " (at most " + std::to_string(morvane::hostsim::kMaxScenarioBytes) +
                                    " bytes)"
                              : std::string())
                      << "\n";
            return morvane::hostsim::kUsageError;
        }
        auto scenario = morvane::hostsim::ParseScenario(read.text);
        std::string().swap(read.text);  // a day's recording is held once, as its rules
        if (!scenario.error.empty()) {
            std::cerr << "morvane-hostsim: " << host.scenarioFile << " line " << scenario.errorLine
                      << ": " << scenario.error << "\n";
            return morvane::hostsim::kUsageError;
        }
        options.scenario = morvane::hostsim::Scenario(std::move(scenario.rules));
        // A recording says in its header that it is replayed strictly.
        options.strict = host.strict.value_or(scenario.strict);
        options.scenario.AllowRepeats(host.allowRepeats);
    }
    Rule& faults = host.faults;
    if (faults.neverAnswer || faults.busyForever || faults.result || faults.rawStatus ||
        faults.delay.count() > 0 || faults.lingerLooks > 0) {
        faults.text = "the command line's fault options";
        options.scenario.AddLast(faults);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const auto platform = morvane::hostsim::MakeDiskPlatform();
    morvane::hostsim::HostOptions host;
    if (const auto status =
            morvane::hostsim::ReadCommandLine(argc, argv, platform->Traits(), host)) {
        return *status;
    }
    if (const auto status = SettlePlaces(*platform, host)) {
        return *status;
    }
    std::string error;
    if (!morvane::MakePrivateDirectories(host.exchangeDir, error)) {
        std::cerr << "morvane-hostsim: cannot create " << host.exchangeDir << ": " << error << "\n";
        return kExitFailure;
    }
    if (!host.logFile.empty() && !morvane::OpenLog(host.logFile, host.background, error)) {
        // Told before anything is served; in the background the log takes stdout's place only
        // once the stand-in serves.
        std::cerr << "morvane-hostsim: cannot write the log " << host.logFile << ": " << error
                  << "\n";
        return kExitFailure;
    }
    if (host.installSamples) {
        InstallSamples(host.driveRoot, platform->Files(), host.background ? std::cerr : std::cout);
    }

    morvane::hostsim::CommandFileStore commandFiles(platform->Files(), host.exchangeDir);
    morvane::hostsim::HostModel model(commandFiles, host.driveRoot);
    morvane::hostsim::ServeOptions options;
    options.once = host.once;
    options.controlPath = host.controlPath;
    options.jsonLog = host.jsonLog;
    options.readyFd = host.readyFd;
    options.clearExchangeFiles = host.clearExchangeFiles;
    options.lossReport = &std::cerr;
    if (const auto status = ReadRules(*platform, host, options)) {
        return *status;
    }
    if (!host.controlPath.empty() &&
        std::filesystem::weakly_canonical(std::filesystem::path(host.controlPath)).parent_path() ==
            std::filesystem::weakly_canonical(std::filesystem::path(host.exchangeDir))) {
        std::cerr << "morvane-hostsim: the control channel must lie beside the exchange directory, "
                     "not in it\n";
        return morvane::hostsim::kUsageError;
    }
    if (host.background) {
        // Every usage error is told above, by the process the caller waits for.
        options.readyFd = morvane::ServeInBackground("morvane-hostsim", kExitFailure);
    }
    morvane::hostsim::ExchangeServer server(host.exchangeDir, std::move(options), model, *platform,
                                            std::cout);
    return server.Run();
}
