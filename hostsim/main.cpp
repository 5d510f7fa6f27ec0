// morvane-hostsim: a stand-in for the Morvane host application, answering the file exchange.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "disk_platform.h"
#include "exchange_server.h"
#include "host_model.h"
#include "morvane/exchange_dir.h"
#include "morvane/version_report.h"
#include "path_mapping.h"
#include "samples.h"

namespace {

using morvane::hostsim::Rule;

std::string About() {
    return std::string(
               "Stand-in for the Morvane host application: answers the commands that the\n"
               "QorSLIMbusMorvane_IF library writes into the exchange directory, as the real "
               "host\nwould, and keeps a script of SLIMbus message steps. One line per command "
               "on stdout.\n") +
           morvane::hostsim::os::kHelpTexts.paths + "\nExit status: 0 when stopped by " +
           morvane::hostsim::os::kHelpTexts.stopRequests +
           " (or after --once), 1 when the\ndirectory cannot be served, 2 for a usage error, 3 "
           "when another stand-in serves the\ndirectory, 4 when the directory is removed while "
           "it is served.";
}

// A usage error: one line on stderr, and this status.
constexpr int kExitUsage = 2;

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
    CLI::App app{About(), "morvane-hostsim"};

    app.set_version_flag(
        "--version",
        [] {
            return morvane::VersionReport("morvane-hostsim", MORVANE_VERSION,
                                          QorSLIMbusMVGetDLLVersion(), morvane::FixedExchangeDir());
        },
        "Print the versions and the default exchange directory");
    std::string exchangeDir;
    std::string driveRoot;
    bool installSamples = false;
    // The fault options, gathered into one rule for every command.
    Rule faults;
    int busyMs = 0;
    std::optional<int> forcedCode;
    std::optional<std::string> rawStatus;
    bool once = false;
    std::string scenarioFile;
    std::string controlPath;
    std::string logFormat = "text";

    app.add_option("--exchange-dir", exchangeDir,
                   "Directory to serve (default: the library's own, " +
                       morvane::ExchangeDirDescription() + "); created private if missing");
    if (morvane::hostsim::os::kMapsDrivePaths) {
        app.add_option("--drive-root", driveRoot,
                       "Folder holding drive_c, drive_d, ... for Windows paths (default: the "
                       "Wine prefix of an exchange directory ending in drive_c/mva/tmp, else "
                       "~/.mva/drives)");
    }
    app.add_flag("--install-samples", installSamples,
                 "Put the sample script files where the test program's default paths point, "
                 "unless they are there already");
    auto* never = app.add_flag("--never-answer", faults.neverAnswer,
                               "Read commands but never answer (clients see -4)");
    auto* forever = app.add_flag("--busy-forever", faults.busyForever,
                                 "Take the busy file at the first command and never answer "
                                 "(clients wait without limit)");
    auto* busyFor =
        app.add_option("--busy-ms", busyMs, "Hold the busy file this many ms before answering")
            ->check(CLI::Range(0, morvane::hostsim::kMaxDelayMs)
                        .description("0 to " + std::to_string(morvane::hostsim::kMaxDelayMs)));
    auto* linger =
        app.add_option("--linger-looks", faults.lingerLooks,
                       "Keep the busy file N looks (200 ms each) after writing the status. The "
                       "library gives up ten looks after it saw the status, so: 10 or fewer, "
                       "clients get the value; 11, -6 or the value, as the host's write falls "
                       "between the library's looks; 12 or more, -6")
            ->check(CLI::Range(0, morvane::hostsim::kMaxLingerLooks)
                        .description("0 to " + std::to_string(morvane::hostsim::kMaxLingerLooks)));
    auto* force = app.add_option("--force-code", forcedCode,
                                 "Answer every command with this result code, executing nothing");
    auto* raw = app.add_option("--raw-status", rawStatus,
                               "Write this text verbatim as the status file, executing nothing");
    app.add_flag("--once", once, "Exit after answering one command");
    app.add_option("--scenario", scenarioFile,
                   "Rules that shape the answers to chosen commands, one per line (their syntax: "
                   "SCENARIOS in morvane-hostsim(1), or README-Windows.txt); the options above "
                   "are one-rule scenarios tried after its rules")
        ->check(CLI::ExistingFile);
    app.add_option("--control", controlPath, morvane::hostsim::os::kHelpTexts.control);
    app.add_option("--log-format", logFormat, "text, or json: one JSON object per line")
        ->check(CLI::IsMember({"text", "json"}));
    int readyFd = -1;
    auto* ready = app.add_option("--ready-fd", readyFd,
                                 "Once serving, write \"ready\" and a line end to this open file "
                                 "descriptor and close it")
                      ->check(CLI::Range(0, 65535));
    std::string logFile;
    app.add_option("--log-file", logFile,
                   "Append the log to this file instead of writing it on stdout");
    bool background = false;
    if (morvane::hostsim::os::kServesInBackground) {
        app.add_flag("--background", background,
                     "Serve from a process of its own: print its process ID and exit 0 once it "
                     "serves (or exit with its status when it cannot serve); it logs to "
                     "--log-file, else nowhere, and stops on SIGINT or SIGTERM")
            ->excludes(ready);
    }
    never->excludes(forever);
    force->excludes(raw);
    // An option that shapes an answer means nothing when no answer is given.
    for (auto* shaping : {busyFor, linger, force, raw}) {
        shaping->excludes(never);
        shaping->excludes(forever);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);  // --help
        }
        std::cerr << "morvane-hostsim: " << error.what() << "; see morvane-hostsim --help\n";
        return kExitUsage;
    }
    faults.delay = std::chrono::milliseconds(busyMs);
    faults.result = forcedCode;
    faults.rawStatus = rawStatus;

    if (exchangeDir.empty()) {
        exchangeDir = morvane::FixedExchangeDir();
        if (exchangeDir.empty()) {
            std::cerr << "morvane-hostsim: no home directory for this user; use --exchange-dir\n";
            return morvane::hostsim::kExitFailure;
        }
    }
    if (morvane::hostsim::os::kMapsDrivePaths && driveRoot.empty()) {
        driveRoot = morvane::hostsim::os::DefaultDriveRoot(exchangeDir);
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
    if (!morvane::hostsim::os::MakePrivateDirectories(exchangeDir, error)) {
        std::cerr << "morvane-hostsim: cannot create " << exchangeDir << ": " << error << "\n";
        return morvane::hostsim::kExitFailure;
    }
    if (!logFile.empty() && !morvane::hostsim::os::OpenLog(logFile, background, error)) {
        // Told before anything is served; in the background the log takes stdout's place only
        // once the stand-in serves.
        std::cerr << "morvane-hostsim: cannot write the log " << logFile << ": " << error << "\n";
        return morvane::hostsim::kExitFailure;
    }
    const auto platform = morvane::hostsim::os::MakeDiskPlatform();
    if (installSamples) {
        InstallSamples(driveRoot, platform->Files(), background ? std::cerr : std::cout);
    }

    morvane::hostsim::CommandFileStore commandFiles(platform->Files(), exchangeDir);
    morvane::hostsim::HostModel model(commandFiles, driveRoot);
    morvane::hostsim::ServeOptions options;
    options.once = once;
    options.controlPath = controlPath;
    options.jsonLog = logFormat == "json";
    options.readyFd = readyFd;
    options.lossReport = &std::cerr;
    if (!scenarioFile.empty()) {
        const auto read = platform->Files().Read(scenarioFile, morvane::hostsim::kMaxScenarioBytes);
        if (read.status != morvane::hostsim::ReadStatus::Ok) {
            std::cerr << "morvane-hostsim: cannot read the scenario " << scenarioFile << ": "
                      << morvane::hostsim::Describe(read.status)
                      << (read.status == morvane::hostsim::ReadStatus::TooLarge
                              ? " (at most " + std::to_string(morvane::hostsim::kMaxScenarioBytes) +
                                    " bytes)"
                              : std::string())
                      << "\n";
            return kExitUsage;
        }
        const auto scenario = morvane::hostsim::ParseScenario(read.text);
        if (!scenario.error.empty()) {
            std::cerr << "morvane-hostsim: " << scenarioFile << " line " << scenario.errorLine
                      << ": " << scenario.error << "\n";
            return kExitUsage;
        }
        for (const Rule& rule : scenario.rules) {
            options.scenario.AddLast(rule);
        }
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
        return kExitUsage;
    }
    if (background) {
        // Every usage error is told above, by the process the caller waits for.
        options.readyFd = morvane::hostsim::os::ServeInBackground();
    }
    morvane::hostsim::ExchangeServer server(exchangeDir, std::move(options), model, *platform,
                                            std::cout);
    return server.Run();
}
