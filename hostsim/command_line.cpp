// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <iostream>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "exchange_server.h"
#include "host_platform.h"
#include "morvane/constants.h"
#include "morvane/exchange_dir.h"
#include "morvane/library_wait.h"
#include "morvane/version_report.h"

namespace morvane::hostsim {

namespace {

// The exit statuses are put in from their constants, so the help follows a change of their values.
// What differs by platform, the paths text and the names of the stop requests, comes from
// `traits`.
std::string About(const PlatformTraits& traits) {
    return std::string(
               "Stand-in for the Morvane host application: answers the commands that the\n"
               "QorSLIMbusMorvane_IF library writes into the exchange directory, as the real "
               "host\nwould, and keeps a script of SLIMbus message steps. One line per command "
               "on stdout.\n") +
           traits.pathsHelp + "\nExit status: " + std::to_string(kExitStopped) +
           " when stopped by " + traits.stopRequestsHelp + " (or after --once), " +
           std::to_string(kExitFailure) + " when the\ndirectory cannot be served, " +
           std::to_string(kUsageError) + " for a usage error, " +
           std::to_string(kExitAlreadyServed) + " when another stand-in serves the\ndirectory, " +
           std::to_string(kExitDirectoryLost) +
           " when the directory is removed while it is served, " +
           std::to_string(kExitStrictMisses) +
           " when a strict replay\nrefused a command that no rule took.";
}

// What the options read before it lands in the host options.
struct Read {
    // Zero when --busy-ms is not given, which becomes a delay of 0 ms.
    int busyMs = 0;
    // Empty means not given, so a forced code of 0 is still told apart from no forced code.
    std::optional<int> forcedCode;
    std::optional<std::string> rawStatus;
    std::string logFormat = "text";
    // Both stay false when neither flag is given, which is a third case: ReadCommandLine then
    // leaves the host's strictness as it was.
    bool strict = false;
    bool lenient = false;
};

// Where the host serves, and what it puts there first.
void AddDirectoryOptions(CLI::App& app, const PlatformTraits& traits, HostOptions& options) {
    // CLI11 keeps a reference to the variable and writes it during parse, so `options` must
    // outlive that call. An option not given leaves the value its field already had.
    app.add_option("--exchange-dir", options.exchangeDir,
                   "Directory to serve (default: the library's own, " +
                       morvane::ExchangeDirDescription() + "); created private if missing");
    // Where drive paths are not mapped the option is never registered, so giving it there is a
    // usage error like any unknown option.
    if (traits.mapsDrivePaths) {
        app.add_option("--drive-root", options.driveRoot,
                       "Folder holding drive_c, drive_d, ... for Windows paths (default: the "
                       "Wine prefix of an exchange directory ending in drive_c/mva/tmp, else "
                       "~/.mva/drives)");
    }
    app.add_flag("--install-samples", options.installSamples,
                 "Put the sample script files where the test program's default paths point, "
                 "unless they are there already");
    app.add_flag("--clear-exchange-files", options.clearExchangeFiles,
                 "Once this host holds the directory (no other host serves it), remove the four "
                 "exchange files an earlier session left; with another host serving, nothing is "
                 "touched");
}

// The faults given for every command: one rule tried after the scenario's.
void AddAnswerOptions(CLI::App& app, HostOptions& options, Read& read) {
    auto* never = app.add_flag("--never-answer", options.faults.neverAnswer,
                               "Read commands but never answer (clients see -4)");
    auto* forever = app.add_flag("--busy-forever", options.faults.busyForever,
                                 "Take the busy file at the first command and never answer "
                                 "(clients wait without limit)");
    // Range takes both ends. The description replaces the validator's own wording in the help.
    auto* busyFor =
        app.add_option("--busy-ms", read.busyMs, "Hold the busy file this many ms before answering")
            ->check(CLI::Range(0, kMaxDelayMs).description("0 to " + std::to_string(kMaxDelayMs)));
    // The three bands in the help are computed from kLookLimit: up to the limit the value arrives,
    // one more is a race between the host's write and the library's looks, and from two more the
    // client gets -6. A change of the limit moves the text with it.
    auto* linger =
        app.add_option("--linger-looks", options.faults.lingerLooks,
                       "Keep the busy file N looks (" + std::to_string(kPollInterval.count()) +
                           " ms each) after writing the status. The library gives up " +
                           LookLimitText() +
                           " after it saw the status, so: " + std::to_string(kLookLimit) +
                           " or fewer, clients get the value; " + std::to_string(kLookLimit + 1) +
                           ", -6 or the value, as the host's write falls between the library's "
                           "looks; " +
                           std::to_string(kLookLimit + 2) + " or more, -6")
            ->check(CLI::Range(0, kMaxLingerLooks)
                        .description("0 to " + std::to_string(kMaxLingerLooks)));
    auto* force = app.add_option("--force-code", read.forcedCode,
                                 "Answer every command with this result code, executing nothing");
    auto* raw = app.add_option("--raw-status", read.rawStatus,
                               "Write this text verbatim as the status file, executing nothing");
    // CLI11 makes an exclusion mutual, so one call refuses the pair in either order on the command
    // line.
    never->excludes(forever);
    // Each of these settles the whole answer, so only one can be given. Either may still be
    // combined with --busy-ms and --linger-looks, which shape the timing alone.
    force->excludes(raw);
    // An option that shapes an answer means nothing when no answer is given.
    for (auto* shaping : {busyFor, linger, force, raw}) {
        // Eight pairs are refused in all, four shaping options against two silent ones. Being
        // given is what counts, not the value: --never-answer with --busy-ms 0 is a usage error
        // too.
        shaping->excludes(never);
        shaping->excludes(forever);
    }
}

// The scenario's rules, and how strictly a recording is replayed.
void AddScenarioOptions(CLI::App& app, HostOptions& options, Read& read) {
    // ExistingFile is checked during parse, so a missing scenario file ends as a usage error
    // before anything is served. Only the path is kept here; the rules are not read.
    app.add_option("--scenario", options.scenarioFile,
                   "Rules that shape the answers to chosen commands, one per line (their syntax: "
                   "SCENARIOS in morvane-hostsim(1), or README-Windows.txt); the options above "
                   "are one-rule scenarios tried after its rules")
        ->check(CLI::ExistingFile);
    // `needs` looks the other option up by name at once and throws if it is not registered yet, so
    // --scenario has to be added before the three flags that depend on it.
    auto* strictFlag =
        app.add_flag("--strict", read.strict,
                     "Replay the scenario strictly: a command that no rule takes is answered " +
                         std::to_string(kStrictRefusal) +
                         " and logged with the rule it came nearest to, the rules never used "
                         "are listed at the end, and the exit status is " +
                         std::to_string(kExitStrictMisses) +
                         " (the default for a recording that says so in its header)")
            ->needs("--scenario");
    app.add_flag("--lenient", read.lenient,
                 "Let the host model carry out a command that no rule takes, even for a "
                 "recording replayed strictly by default")
        ->needs("--scenario")
        ->excludes(strictFlag);
    app.add_flag("--allow-playback-repeats", options.allowRepeats,
                 "A command that only rules already used up (times=) take is given the first "
                 "of them again, rather than refused or carried out")
        ->needs("--scenario");
}

// How the host is stopped, where it logs, and how it tells that it serves.
void AddServingOptions(CLI::App& app, const PlatformTraits& traits, HostOptions& options,
                       Read& read) {
    app.add_option("--control", options.controlPath, traits.controlHelp);
    // IsMember compares exactly, so "JSON" is refused and ReadCommandLine has just two values to
    // tell apart.
    app.add_option("--log-format", read.logFormat, "text, or json: one JSON object per line")
        ->check(CLI::IsMember({"text", "json"}));
    auto* ready = app.add_option("--ready-fd", options.readyFd,
                                 "Once serving, write \"ready\" and a line end to this open file "
                                 "descriptor and close it")
                      ->check(CLI::Range(0, 65535));
    app.add_option("--log-file", options.logFile,
                   "Append the log to this file instead of writing it on stdout");
    // Registered after --ready-fd because it excludes that option through its pointer. A
    // background start already reports that it serves, by printing its process ID and exiting.
    if (traits.servesInBackground) {
        app.add_flag("--background", options.background,
                     "Serve from a process of its own: print its process ID and exit 0 once it "
                     "serves (or exit with its status when it cannot serve); it logs to "
                     "--log-file, else nowhere, and stops on SIGINT or SIGTERM")
            ->excludes(ready);
    }
}

}  // namespace

// An empty result means the caller goes on with `options`; a value is the exit status to end with.
// In that second case `options` may be partly filled, as CLI11 stores values before it checks
// which options need or exclude one another.
std::optional<int> ReadCommandLine(int argc, char** argv, const PlatformTraits& traits,
                                   HostOptions& options) {
    CLI::App app{About(traits), "morvane-hostsim"};
    app.set_version_flag(
        "--version",
        [] {
            // Runs only when --version is given, so the library is not asked for its version on an
            // ordinary start.
            return morvane::VersionReport("morvane-hostsim", MORVANE_VERSION,
                                          QorSLIMbusMVGetDLLVersion(), morvane::FixedExchangeDir());
        },
        "Print the versions and the default exchange directory");
    // Must be declared before the options are added and live until parse returns, since they hold
    // references to its fields.
    Read read;
    AddDirectoryOptions(app, traits, options);
    AddAnswerOptions(app, options, read);
    app.add_flag("--once", options.once, "Exit after answering one command");
    AddScenarioOptions(app, options, read);
    AddServingOptions(app, traits, options, read);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version as exceptions too, with exit code 0. Its `exit`
        // prints the text asked for and returns that 0.
        if (error.get_exit_code() == 0) {
            return app.exit(error);  // --help
        }
        // Not left to `app.exit`, which would return CLI11's own error numbers in place of the
        // status the help promises for a usage error.
        std::cerr << "morvane-hostsim: " << error.what() << "; see morvane-hostsim --help\n";
        return kUsageError;
    }
    // The flags exclude each other, so `read.strict` alone tells which was given: --lenient alone
    // stores false. With neither, nothing is stored, and a recording's header can still decide.
    if (read.strict || read.lenient) {
        options.strict = read.strict;
    }
    // These assignments are unconditional: whatever the caller had set in these fields is
    // replaced, by a zero delay and empty optionals when the options are absent.
    options.faults.delay = std::chrono::milliseconds(read.busyMs);
    options.faults.result = read.forcedCode;
    options.faults.rawStatus = read.rawStatus;
    options.jsonLog = read.logFormat == "json";
    return std::nullopt;
}

}  // namespace morvane::hostsim
