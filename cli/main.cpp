// SPDX-License-Identifier: MIT
// morvanectl: drives the Morvane host from a shell. The application is built from a table of
// subcommand groups, each with its own options and run function.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/exchange_dir.h"
#include "morvane/library_wait.h"
#include "morvane/version_report.h"
#include "standard_streams.h"
#include "subcommand_group.h"
#include "subcommands.h"

namespace morvane::cli {

// Gives the status back instead of exiting, so a caller can write `return Usage(...)` and the
// status still passes through FinishOutput in main.
int Usage(const std::string& message) {
    std::cerr << "morvanectl: " << message << "; see morvanectl --help\n";
    return kExitUsage;
}

}  // namespace morvane::cli

namespace {

using morvane::cli::Usage;

// Table order is the order in which Run adds the groups to the application and later offers each
// the parsed command line; the first to give a status ends the search.
constexpr std::unique_ptr<morvane::cli::SubcommandGroup> (*kGroups[])() = {
    morvane::cli::MakeCallSubcommands,
    morvane::cli::MakeWatchSubcommands,
    morvane::cli::MakeCompareSubcommand,
};

bool IsSubcommand(CLI::App& app, const std::string& word) {
    // The filter that accepts everything makes CLI11 go through the declared subcommands. Without
    // a filter it gives only those parsed, which is no help after a failed parse.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_name() == word) {
            return true;
        }
    }
    return false;
}

// A finite number of seconds above 0 and at most the maximum; anything else is refused.
std::optional<double> TimeoutSeconds(const std::string& text) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // `end` must reach the end of the text, so "5s" is refused though strtod reads 5 from it. NaN
    // needs the isfinite test: both range comparisons are false for it and would let it through.
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 ||
        !std::isfinite(seconds) || seconds <= 0 || seconds > morvane::cli::kMaxTimeoutSeconds) {
        return std::nullopt;
    }
    return seconds;
}

// Shared by the option's help and the refusal, so both state the same limit.
std::string MaxTimeoutText() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", morvane::cli::kMaxTimeoutSeconds);
    return text;
}

// compare's exit statuses that the tool's own do not say: a session not read, its page or output
// not written.
std::string CompareOwnExits() {
    std::string text;
    for (const auto& row : morvane::cli::kCompareExits) {
        if (row.status == morvane::cli::kExitNotRead ||
            row.status == morvane::cli::kExitCompareNotWritten) {
            text += (text.empty() ? "" : ", ") + std::to_string(row.status) + ": " + row.meaning;
        }
    }
    return text;
}

// `text` broken into lines at blanks, none longer than `width` unless one word is.
std::string Wrapped(const std::string& text, std::size_t width = 86) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // With no blank left, find gives npos and min turns it into the text's size; `at` then
        // becomes size + 1 and the loop ends.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        // The 1 is the joining blank: at width 86, a line of 80 takes a word of 5 (86) but not one
        // of 6 (87). The test for an empty line lets an overlong word stand alone with no blank
        // line before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line;
}

// Declares every option and group, parses, checks the timeout, then dispatches. The exit status is
// returned on each path, never passed to exit(), so locals are destroyed before main finishes the
// output.
int Run(int argc, char** argv) {
    CLI::App app{
        Wrapped("Drives the Morvane host application through the QorSLIMbusMorvane_IF library. "
                "Prints the progress line on stderr and the result line on stdout. A relative "
                "PATH is made absolute against the current directory before it is sent (the host "
                "would resolve it in its own); --raw-path sends it as typed. Exit status: " +
                morvane::cli::ExitStatusText(morvane::cli::kExitMeanings) +
                "; compare: " + CompareOwnExits() + "."),
        "morvanectl"};
    // Exactly one subcommand: none at all makes parse throw the RequiredError handled below.
    app.require_subcommand(1);
    app.fallthrough();  // the options below are taken before or after the subcommand
    // Given as a function, so the library is asked for its version only when --version is parsed.
    app.set_version_flag(
        "--version",
        [] {
            return morvane::VersionReport("morvanectl", MORVANE_VERSION,
                                          QorSLIMbusMVGetDLLVersion(), morvane::FixedExchangeDir());
        },
        "Print the versions and the exchange directory");
    // CLI11 keeps references to these variables and fills them during parse, so they must outlive
    // it.
    morvane::cli::CommonOptions common;
    // Kept as text so that TimeoutSeconds decides what is a valid number and the refusal can quote
    // what was typed.
    std::string timeoutText;
    app.add_flag("--code", common.codeOnly,
                 "Print only the integer result instead of the result line");
    app.add_flag("-v,--verbose", common.verbose,
                 "Trace the exchange files on stderr while the call runs, then the library's "
                 "own looks from its trace of the call, and show the host's reply message");
    app.add_flag("--raw-path", common.rawPath,
                 "Send PATH exactly as typed, also when it is relative (the host then resolves "
                 "it in its own working directory)");
    app.add_option("--timeout", timeoutText,
                   "Give up waiting after SECONDS, above 0 and at most " + MaxTimeoutText() +
                       " (exit status " + std::to_string(morvane::cli::kExitTimeout) +
                       "). This leaves a host that may still be at work: the command file stays, "
                       "the host may still carry the command out, and its late status is cleared "
                       "by the next Open (which first waits up to " +
                       morvane::LibraryWaitText() +
                       " for the busy file to go) or removed by the next call before it sends its "
                       "own command")
        ->type_name("SECONDS");

    std::vector<std::unique_ptr<morvane::cli::SubcommandGroup>> groups;
    for (const auto make : kGroups) {
        // A group must be added before parse, which knows only declared subcommands. The vector
        // keeps it alive until its Run below.
        groups.push_back(make());
        groups.back()->Add(app);
    }

    // Help, version and a missing requirement are all kinds of CLI::ParseError, so the handler for
    // that base class must come last or it would take them as usage errors.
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
            if (!IsSubcommand(app, argv[i])) {
                return Usage("unknown subcommand \"" + std::string(argv[i]) + "\"");
            }
            // Only the first word without a leading dash is judged. When it is a known subcommand,
            // something else is missing, and CLI11's own message says what.
            break;
        }
        return Usage(error.what());
    } catch (const CLI::ParseError& error) {
        return Usage(error.what());
    }
    // The count catches an option given with an empty value, which would otherwise pass as not
    // given; TimeoutSeconds then refuses it. Without the option, common.timeoutSeconds keeps its
    // initial value.
    if (!timeoutText.empty() || app.count("--timeout") > 0) {
        const auto seconds = TimeoutSeconds(timeoutText);
        if (!seconds) {
            return Usage("--timeout must be a number of seconds above 0 and at most " +
                         MaxTimeoutText() + ", got \"" + timeoutText + "\"");
        }
        common.timeoutSeconds = *seconds;
    }

    for (const auto& group : groups) {
        // The test is whether a status came back, not its value: a status of 0 ends the loop too.
        if (const auto status = group->Run(app, common)) {
            return *status;
        }
    }
    // Reached only when no group took the parsed subcommand.
    return morvane::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before Run, so it is done before anything is parsed or printed.
    morvane::cli::GuardStandardStreams();
    return morvane::cli::FinishOutput(Run(argc, argv));
}
