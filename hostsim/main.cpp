// morvane-hostsim: a stand-in for the Morvane host application, answering the file exchange.
#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>

#include "exchange_server.h"
#include "file_store.h"
#include "host_model.h"
#include "exchange_dir.h"
#include "path_mapping.h"
#include "samples.h"

namespace {

using morvane::hostsim::FaultModes;

// Creates a directory and its missing parents, readable by the user alone.
bool MakePrivateDirectories(const std::filesystem::path& dir) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) {
        return true;
    }
    if (dir.has_parent_path() && dir.parent_path() != dir &&
        !MakePrivateDirectories(dir.parent_path())) {
        return false;
    }
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

void InstallSamples(const std::string& driveRoot) {
    morvane::hostsim::DiskFileStore files;
    for (int i = 0; i < morvane::hostsim::kSampleFileCount; ++i) {
        const auto& sample = morvane::hostsim::kSampleFiles[i];
        const std::string path = morvane::hostsim::MapHostPath(
            std::string(morvane::hostsim::kSampleFolder) + sample.name, driveRoot);
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            continue;
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        if (files.WriteAtomically(path, sample.text)) {
            std::cout << "morvane-hostsim: installed sample " << path << "\n";
        } else {
            std::cerr << "morvane-hostsim: cannot install sample " << path << "\n";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Stand-in for the Morvane host application: answers the commands that the\n"
        "QorSLIMbusMorvane_IF library writes into the exchange directory, as the real host\n"
        "would, and keeps a script of SLIMbus message steps. One line per command on stdout.\n"
        "Paths like C:\\mva\\Scripts\\x.lst are mapped to DRIVE_ROOT/drive_c/mva/Scripts/x.lst.",
        "morvane-hostsim"};

    std::string exchangeDir;
    std::string driveRoot;
    bool installSamples = false;
    FaultModes faults;
    int busyMs = 0;

    app.add_option("--exchange-dir", exchangeDir,
                   "Directory to serve (default: the library's own, " +
                       morvane::FixedExchangeDir() + "); created private if missing");
    app.add_option("--drive-root", driveRoot,
                   "Folder holding drive_c, drive_d, ... for Windows paths (default: the Wine "
                   "prefix of an exchange directory ending in drive_c/mva/tmp, else "
                   "~/.mva/drives)");
    app.add_flag("--install-samples", installSamples,
                 "Put the sample script files where the test program's default paths point, "
                 "unless they are there already");
    auto* never = app.add_flag("--never-answer", faults.neverAnswer,
                               "Read commands but never answer (clients see -4)");
    auto* forever = app.add_flag("--busy-forever", faults.busyForever,
                                 "Take the busy file at the first command and never answer "
                                 "(clients wait without limit)");
    app.add_option("--busy-ms", busyMs, "Hold the busy file this many ms before answering")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--linger-looks", faults.lingerLooks,
                   "Keep the busy file this many 200 ms looks after writing the status "
                   "(10 or more: clients see -6)")
        ->check(CLI::NonNegativeNumber);
    auto* force = app.add_option("--force-code", faults.forcedCode,
                                 "Answer every command with this result code, executing nothing");
    auto* raw = app.add_option("--raw-status", faults.rawStatus,
                               "Write this text verbatim as the status file, executing nothing");
    app.add_flag("--once", faults.once, "Exit after answering one command");
    never->excludes(forever);
    force->excludes(raw);

    CLI11_PARSE(app, argc, argv);
    faults.busyBeforeAnswer = std::chrono::milliseconds(busyMs);

    if (exchangeDir.empty()) {
        exchangeDir = morvane::FixedExchangeDir();
        if (exchangeDir.empty()) {
            std::cerr << "morvane-hostsim: no home directory for this user; use --exchange-dir\n";
            return 1;
        }
    }
    if (driveRoot.empty()) {
        driveRoot = morvane::hostsim::DriveRootOfExchangeDir(exchangeDir);
    }
    if (driveRoot.empty()) {
        driveRoot = morvane::UserHomeDirectory() + ".mva/drives";
    }
    if (!MakePrivateDirectories(exchangeDir)) {
        std::cerr << "morvane-hostsim: cannot create " << exchangeDir << "\n";
        return 1;
    }
    if (installSamples) {
        InstallSamples(driveRoot);
    }

    morvane::hostsim::DiskFileStore files;
    morvane::hostsim::HostModel model(files, driveRoot);
    morvane::hostsim::ExchangeServer server(exchangeDir, faults, model, std::cout);
    return server.Run();
}
