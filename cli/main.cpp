// morvanectl: drives the Morvane host from a shell, one library call per invocation. The
// progress line goes to stderr before the call, the result line to stdout after it.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "QorSLIMbusMorvane_IF_results.h"
#include "button_press.h"
#include "exchange_report.h"
#include "host_path.h"
#include "morvane/exchange_dir.h"
#include "morvane/host_check.h"
#include "morvane/leading_decimal.h"
#include "morvane/version_report.h"
#include "standard_streams.h"
#include "subcommands.h"
#include "watch_commands.h"

namespace {

using morvane::cli::kSubcommands;

class StreamDisplay : public morvane::PressDisplay {
public:
    // `beforeCall` runs once the progress line is out, just before the call.
    StreamDisplay(bool codeOnly, std::function<void()> beforeCall)
        : codeOnly_(codeOnly), beforeCall_(std::move(beforeCall)) {}
    void ShowProgress(const char* line) override {
        std::cerr << line << std::endl;  // seen before the call blocks
        if (beforeCall_) {
            beforeCall_();
        }
    }
    void ShowResult(const char* line, int code) override {
        if (codeOnly_) {
            std::cout << code << "\n";
        } else {
            std::cout << line << "\n";
        }
        morvane::cli::FlushOutput();
    }
    bool WantsWholeLines() const override { return true; }

private:
    bool codeOnly_;
    std::function<void()> beforeCall_;
};

int Usage(const std::string& message) {
    std::cerr << "morvanectl: " << message << "; see morvanectl --help\n";
    return morvane::cli::kExitUsage;
}

bool IsSubcommand(const std::string& word) {
    for (const auto& sub : kSubcommands) {
        if (word == sub.name) {
            return true;
        }
    }
    return false;
}

// A signed run of digits that StrictDecimal refused can only be out of range.
bool LooksLikeAnInteger(const std::string& text) {
    const std::size_t digits = text.find_first_not_of("+-") == 1 ? 1 : 0;
    return text.size() > digits &&
           text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Says what the tool can tell about a failure; the result line itself is already out. A status
// the host wrote during the call makes the result the host's, whatever its value.
void Explain(int code, const std::string& directory, const std::optional<std::string>& status,
             bool busySeen, std::chrono::system_clock::time_point started) {
    const bool fromHost = status && morvane::LeadingDecimal(*status) == code;
    const bool libraryMayRaise = code == QOR_MORVANE_FILE_WRITE_ERROR ||
                                 code == QOR_MORVANE_FILE_READ_ERROR ||
                                 code == QOR_MORVANE_COMMAND_BUSY;
    if (fromHost) {
        if (libraryMayRaise) {
            std::cerr << "morvanectl: the host itself answered " << code << " ("
                      << QorSLIMbusMVResultText(code) << ")\n";
        }
    } else if (code == QOR_MORVANE_FILE_WRITE_ERROR) {
        std::cerr << "morvanectl: cannot write a command into " << directory << ": "
                  << morvane::cli::WhyNotWritable(directory) << "\n";
    } else if (code == QOR_MORVANE_FILE_READ_ERROR && busySeen) {
        std::cerr << "morvanectl: the host showed its busy file in " << directory
                  << " but wrote no status the library could read in time\n";
    } else if (code == QOR_MORVANE_FILE_READ_ERROR) {
        std::cerr << "morvanectl: no host answered within about 2 s in " << directory << "\n";
    } else if (code == QOR_MORVANE_COMMAND_BUSY) {
        std::cerr << "morvanectl: the host's busy file stands in " << directory
                  << ": the host is still at work on a command\n";
    }
    const std::string message = morvane::cli::HostMessage(directory, started);
    if (!message.empty()) {
        std::cerr << "morvanectl: the host says: " << message << "\n";
    }
}

// A finite number of seconds above 0 and at most the maximum; anything else is refused.
std::optional<double> TimeoutSeconds(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 ||
        !std::isfinite(seconds) || seconds <= 0 || seconds > morvane::cli::kMaxTimeoutSeconds) {
        return std::nullopt;
    }
    return seconds;
}

// The path a subcommand sends: absolute against where the user stands, unless asked otherwise.
std::optional<std::string> PathToSend(const std::string& typed, bool raw) {
    if (raw) {
        return typed;
    }
#ifdef _WIN32
    constexpr auto kRules = morvane::cli::PathRules::Windows;
    constexpr const char* kAnyDirectory = "C:\\";
#else
    constexpr auto kRules = morvane::cli::PathRules::Posix;
    constexpr const char* kAnyDirectory = "/";
#endif
    // Only a relative path needs the working directory, which may have been removed.
    if (morvane::cli::HostPath(typed, kAnyDirectory, kRules) == typed) {
        return typed;
    }
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    if (error) {
        return std::nullopt;
    }
    return morvane::cli::HostPath(typed, here, kRules);
}

int Run(int argc, char** argv) {
    CLI::App app{
        "Drives the Morvane host application through the QorSLIMbusMorvane_IF library.\n"
        "Prints the progress line on stderr and the result line on stdout. A relative PATH\n"
        "is made absolute against the current directory before it is sent (the host would\n"
        "resolve it in its own); --raw-path sends it as typed. Exit status: 0 for a result\n"
        "of 0 or more, 1 for a negative result (check-host: a rule fails), 2 for a usage\n"
        "error, 3 when --timeout gave up waiting, 4 when the output, a report or a recording\n"
        "could not be written, 5 when check-host found no host answering, 6 when the\n"
        "directory cannot be watched or was lost, another client mixed in, or record's FILE\n"
        "cannot be taken, 130 when check-host was stopped by Ctrl+C.",
        "morvanectl"};
    app.require_subcommand(1);
    app.fallthrough();  // the options below are taken before or after the subcommand
    app.set_version_flag(
        "--version",
        [] {
            return morvane::VersionReport("morvanectl", MORVANE_VERSION,
                                          QorSLIMbusMVGetDLLVersion(), morvane::FixedExchangeDir());
        },
        "Print the versions and the exchange directory");
    bool codeOnly = false;
    bool verbose = false;
    bool rawPath = false;
    std::string timeoutText;
    app.add_flag("--code", codeOnly, "Print only the integer result instead of the result line");
    app.add_flag("-v,--verbose", verbose,
                 "Trace the exchange files on stderr while the call runs, and show the host's "
                 "reply message");
    app.add_flag("--raw-path", rawPath,
                 "Send PATH exactly as typed, also when it is relative (the host then resolves "
                 "it in its own working directory)");
    app.add_option("--timeout", timeoutText,
                   "Give up waiting after SECONDS, above 0 and at most 86400 (exit status 3). "
                   "This leaves a host that may still be at work: the command file stays, the "
                   "host may still carry the command out, and its late status is cleared by the "
                   "next Open (which first waits up to 2 s for the busy file to go) or removed "
                   "by the next call before it sends its own command")
        ->type_name("SECONDS");

    struct Arguments {
        std::string path;
        std::string address;
    };
    Arguments arguments[std::size(kSubcommands)];
    for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
        const auto& sub = kSubcommands[i];
        CLI::App* command = app.add_subcommand(sub.name, sub.help);
        if (morvane::TakesPath(sub.command)) {
            command->add_option("PATH", arguments[i].path, "Path as the host sees it")->required();
        }
        if (morvane::TakesAddress(sub.command)) {
            command->add_option("ADDRESS", arguments[i].address, "Logical address, decimal")
                ->required();
        }
    }

    // The subcommands that watch the exchange directory rather than make one call.
    morvane::cli::CheckOptions check;
    std::vector<std::string> ruleNames;
    for (const auto& rule : morvane::kHostRules) {
        ruleNames.push_back(rule.name);
    }
    CLI::App* checkHost = app.add_subcommand(
        "check-host",
        "Check the host that serves the exchange directory against its contract, rule by rule "
        "(exit status 0: every rule checked holds, 1: one fails, 3: an exchange was still under "
        "way at --timeout, 5: no host answered, 6: another client used the directory or it "
        "cannot be watched)");
    checkHost->add_flag("--allow-changes", check.allowChanges,
                        "Also send the file commands, on scratch files; without it only Open, "
                        "GetSWVersion and Close are sent");
    checkHost->add_option("--rule", check.rules, "Check only this rule (repeatable)")
        ->type_name("NAME")
        ->check(CLI::IsMember(ruleNames));
    checkHost->add_option("--junit", check.junitFile, "Write a JUnit XML report to FILE")
        ->type_name("FILE");
    checkHost->add_flag("--json", check.json, "Print the report as JSON");
    checkHost->add_flag("--list", check.list, "List the rules and what is sent; send nothing");
    morvane::cli::WatchOptions watching;
    CLI::App* watch = app.add_subcommand(
        "watch",
        "Show every exchange in the exchange directory as it happens, from any client, "
        "until Ctrl+C");
    watch->add_flag("--json", watching.json, "One JSON object per exchange");
    CLI::App* record = app.add_subcommand(
        "record",
        "Watch as watch does and write each exchange as a rule of a scenario that "
        "morvane-hostsim --scenario replays; the file is complete after every exchange");
    record->add_option("FILE", watching.recordFile, "The scenario file to write")->required();
    record
        ->add_option("--fallback", watching.fallback,
                     "Actions of a last rule, for calls the recording does not hold (for "
                     "example \"result=-2\"); without it the replaying host's model answers "
                     "them")
        ->type_name("ACTIONS");
    record->add_flag("--json", watching.json, "Show each exchange as one JSON object");
    record->add_flag("--overwrite", watching.overwrite,
                     "Replace a regular file already at FILE (keeping its mode); without it an "
                     "existing FILE is refused, and anything but a regular file always is");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        const int status = app.exit(help);
        morvane::cli::FlushOutput();
        return status;
    } catch (const CLI::CallForVersion& version) {
        const int status = app.exit(version);
        morvane::cli::FlushOutput();
        return status;
    } catch (const CLI::RequiredError& error) {
        // CLI11 reports a mistyped subcommand only as a missing one; name it.
        for (int i = 1; i < argc; ++i) {
            if (argv[i][0] == '-') {
                continue;
            }
            if (!IsSubcommand(argv[i])) {
                return Usage("unknown subcommand \"" + std::string(argv[i]) + "\"");
            }
            break;
        }
        return Usage(error.what());
    } catch (const CLI::ParseError& error) {
        return Usage(error.what());
    }
    double timeout = 0;
    if (!timeoutText.empty() || app.count("--timeout") > 0) {
        const auto seconds = TimeoutSeconds(timeoutText);
        if (!seconds) {
            return Usage("--timeout must be a number of seconds above 0 and at most 86400, got \"" +
                         timeoutText + "\"");
        }
        timeout = *seconds;
    }

    if (app.got_subcommand(checkHost)) {
        check.timeoutSeconds = timeout > 0 ? timeout : 30;
        return morvane::cli::RunCheckHost(morvane::FixedExchangeDir(), check, std::cout, std::cerr);
    }
    if (app.got_subcommand(watch) || app.got_subcommand(record)) {
        if (watching.fallback.find_first_of("\r\n") != std::string::npos) {
            return Usage("--fallback must be one line");
        }
        return morvane::cli::RunWatch(morvane::FixedExchangeDir(), watching, std::cout, std::cerr);
    }

    for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
        const auto& sub = kSubcommands[i];
        if (!app.got_subcommand(sub.name)) {
            continue;
        }
        std::string pathToSend = arguments[i].path;
        morvane::PressInputs inputs{};
        if (morvane::TakesAddress(sub.command)) {
            // Unlike the dialog's lenient box, a script wants to hear about a typo.
            const auto address = morvane::StrictDecimal(arguments[i].address);
            if (!address) {
                return Usage(LooksLikeAnInteger(arguments[i].address)
                                 ? "ADDRESS " + arguments[i].address +
                                       " is out of range (-2147483648 to 2147483647)"
                                 : "ADDRESS must be a decimal integer, got \"" +
                                       arguments[i].address + "\"");
            }
            inputs.address = *address;
        }
        if (morvane::TakesPath(sub.command)) {
            const auto path = PathToSend(arguments[i].path, rawPath);
            if (!path) {
                return Usage(
                    "cannot tell the current directory to make PATH absolute; give an "
                    "absolute PATH, or --raw-path");
            }
            pathToSend = *path;
        }
        inputs.path = pathToSend;

        const std::string directory = morvane::FixedExchangeDir();
        const auto started = std::chrono::system_clock::now();
        // Open clears what an earlier exchange left, but a host still at work on that exchange
        // after Open's two seconds may write its late status after Open's command.
        const bool busyBeforeOpen =
            sub.command == morvane::DialogCommand::Open && morvane::cli::BusyFileStands(directory);
        std::unique_ptr<morvane::cli::ExchangeTrace> trace;
        StreamDisplay display(codeOnly, [&] {
            // Commands that reach the host show a progress line; each is watched.
            trace = std::make_unique<morvane::cli::ExchangeTrace>(directory,
                                                                  verbose ? &std::cerr : nullptr);
        });
        auto call = std::async(std::launch::async, [&] {
            return morvane::RunPress(sub.command, inputs, morvane::RealLibrary(), display);
        });
        if (timeout > 0 &&
            call.wait_for(std::chrono::duration<double>(timeout)) == std::future_status::timeout) {
            std::cerr << "morvanectl: gave up waiting after " << timeout << " s; the command "
                      << "file stays in " << directory << "\n";
            std::cerr.flush();
            std::cout.flush();
            // The call cannot be interrupted: leave it, as a caller that gave up would.
            std::_Exit(morvane::cli::kExitTimeout);
        }
        const int code = call.get();
        std::optional<std::string> status;
        bool busySeen = false;
        if (trace) {
            trace->Note("call returned " + std::to_string(code));
            status = trace->StatusSeen();
            busySeen = trace->BusySeen();
            trace.reset();
        }
        if (busyBeforeOpen) {
            std::cerr << "morvanectl: a busy file stood in " << directory
                      << " as Open began: a host may still have been at work on an earlier "
                         "command, and its late answer may have come as Open's\n";
        }
        if (code < 0 || verbose) {
            Explain(code, directory, status, busySeen, started);
        }
        return code >= 0 ? morvane::cli::kExitSuccess : morvane::cli::kExitFailure;
    }
    return morvane::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    morvane::cli::GuardStandardStreams();
    return morvane::cli::FinishOutput(Run(argc, argv));
}
