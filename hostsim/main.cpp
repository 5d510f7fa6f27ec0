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

}  // namespace

int main(int argc, char** argv) {
    const auto platform = morvane::hostsim::MakeDiskPlatform();
    morvane::hostsim::HostOptions host;
    if (const auto status =
            morvane::hostsim::ReadCommandLine(argc, argv, platform->Traits(), host)) {
        return *status;
    }
    std::string& exchangeDir = host.exchangeDir;
    std::string& driveRoot = host.driveRoot;
    std::string& controlPath = host.controlPath;
    const std::string& logFile = host.logFile;
    const bool background = host.background;
    Rule& faults = host.faults;

    if (exchangeDir.empty()) {
        exchangeDir = morvane::FixedExchangeDir();
        if (exchangeDir.empty()) {
            std::cerr << "morvane-hostsim: no home directory for this user; use --exchange-dir\n";
            return morvane::hostsim::kExitFailure;
        }
    }
    if (platform->Traits().mapsDrivePaths && driveRoot.empty()) {
        driveRoot = platform->DefaultDriveRoot(exchangeDir);
        if (driveRoot.empty()) {
            std::cerr << "morvane-hostsim: no home directory for this user; use --drive-root\n";
            return morvane::hostsim::kExitFailure;
        }
    }
    if (background) {
        // The stand-in in the background works from the root directory: the paths it keeps
        // must not depend on where it was started.
        std::error_code ignored;
        for (std::string* path : {&exchangeDir, &driveRoot, &controlPath}) {
            if (!path->empty()) {
                *path = std::filesystem::absolute(*path, ignored).string();
            }
        }
    }
    std::string error;
    if (!morvane::MakePrivateDirectories(exchangeDir, error)) {
        std::cerr << "morvane-hostsim: cannot create " << exchangeDir << ": " << error << "\n";
        return morvane::hostsim::kExitFailure;
    }
    if (!logFile.empty() && !morvane::OpenLog(logFile, background, error)) {
        // Told before anything is served; in the background the log takes stdout's place only
        // once the stand-in serves.
        std::cerr << "morvane-hostsim: cannot write the log " << logFile << ": " << error << "\n";
        return morvane::hostsim::kExitFailure;
    }
    if (host.installSamples) {
        InstallSamples(driveRoot, platform->Files(), background ? std::cerr : std::cout);
    }

    morvane::hostsim::CommandFileStore commandFiles(platform->Files(), exchangeDir);
    morvane::hostsim::HostModel model(commandFiles, driveRoot);
    morvane::hostsim::ServeOptions options;
    options.once = host.once;
    options.controlPath = controlPath;
    options.jsonLog = host.jsonLog;
    options.readyFd = host.readyFd;
    options.clearExchangeFiles = host.clearExchangeFiles;
    options.lossReport = &std::cerr;
    if (!host.scenarioFile.empty()) {
        auto read = platform->Files().Read(host.scenarioFile, morvane::hostsim::kMaxScenarioBytes);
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
    if (faults.neverAnswer || faults.busyForever || faults.result || faults.rawStatus ||
        faults.delay.count() > 0 || faults.lingerLooks > 0) {
        faults.text = "the command line's fault options";
        options.scenario.AddLast(faults);
    }
    if (!controlPath.empty() &&
        std::filesystem::weakly_canonical(std::filesystem::path(controlPath)).parent_path() ==
            std::filesystem::weakly_canonical(std::filesystem::path(exchangeDir))) {
        std::cerr << "morvane-hostsim: the control channel must lie beside the exchange directory, "
                     "not in it\n";
        return morvane::hostsim::kUsageError;
    }
    if (background) {
        // Every usage error is told above, by the process the caller waits for.
        options.readyFd = morvane::ServeInBackground("morvane-hostsim", kExitFailure);
    }
    morvane::hostsim::ExchangeServer server(exchangeDir, std::move(options), model, *platform,
                                            std::cout);
    return server.Run();
}
