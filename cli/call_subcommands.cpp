// SPDX-License-Identifier: MIT
// morvanectl's ten calls: one library call per invocation, the progress line on stderr before
// it, the result line on stdout after it.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "QorSLIMbusMorvane_IF_results.h"
#include "command_press.h"
#include "exchange_report.h"
#include "host_path.h"
#include "morvane/exchange_dir.h"
#include "morvane/leading_decimal.h"
#include "morvane/library_wait.h"
#include "morvane/trace_line.h"
#include "morvane/visible_text.h"
#include "own_trace.h"
#include "standard_streams.h"
#include "subcommand_group.h"
#include "subcommands.h"

namespace morvane::cli {

namespace {

class StreamDisplay : public PressDisplay {
public:
    // `beforeCall` runs once the progress line is out, just before the call.
    StreamDisplay(bool codeOnly, std::function<void()> beforeCall)
        : codeOnly_(codeOnly), beforeCall_(std::move(beforeCall)) {}
    void ShowProgress(const char* line) override {
        std::cerr << VisibleText(line) << std::endl;  // seen before the call blocks
        if (beforeCall_) {
            beforeCall_();
        }
    }
    void ShowResult(const char* line, int code) override {
        if (codeOnly_) {
            std::cout << code << "\n";
        } else {
            std::cout << VisibleText(line) << "\n";
        }
        FlushOutput();
    }
    bool WantsWholeLines() const override { return true; }

private:
    bool codeOnly_;
    std::function<void()> beforeCall_;
};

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
                  << WhyNotWritable(directory) << "\n";
    } else if (code == QOR_MORVANE_FILE_READ_ERROR && busySeen) {
        std::cerr << "morvanectl: the host showed its busy file in " << directory
                  << " but wrote no status the library could read in time\n";
    } else if (code == QOR_MORVANE_FILE_READ_ERROR) {
        std::cerr << "morvanectl: no host answered within about " << LibraryWaitText() << " in "
                  << directory << "\n";
    } else if (code == QOR_MORVANE_COMMAND_BUSY) {
        std::cerr << "morvanectl: the host's busy file stands in " << directory
                  << ": the host is still at work on a command\n";
    }
    const std::string message = HostMessage(directory, started);
    if (!message.empty()) {
        std::cerr << "morvanectl: the host says: " << message << "\n";
    }
}

// The trace line of the call just made, or nothing (said on stderr) when there is none.
std::optional<TracedCall> OwnCall(const OwnTrace* own) {
    if (own == nullptr) {
        return std::nullopt;
    }
    if (!own->active()) {
        std::cerr << "morvanectl: the library's trace is off: " << own->why() << "\n";
        return std::nullopt;
    }
    std::string error;
    const auto calls = own->Calls(error);
    if (!calls || calls->empty()) {
        std::cerr << "morvanectl: the library's trace tells nothing of the call"
                  << (calls ? ": no line of this process in " + own->path() : ": " + error) << "\n";
        return std::nullopt;
    }
    return calls->back();
}

bool SawBusy(const TracedCall& call) {
    for (const auto* looks : {&call.openLooks, &call.looks}) {
        for (const TracedLook& look : *looks) {
            if (look.busy.value_or(false)) {
                return true;
            }
        }
    }
    return false;
}

// The path a subcommand sends: absolute against where the user stands, unless asked otherwise.
std::optional<std::string> PathToSend(const std::string& typed, bool raw) {
    if (raw) {
        return typed;
    }
    const PathRules& rules = ThisMachinesPaths();
    const char* anyDirectory = rules.drives ? "C:\\" : "/";
    // Only a relative path needs the working directory, which may have been removed.
    if (HostPath(typed, anyDirectory, rules) == typed) {
        return typed;
    }
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    if (error) {
        return std::nullopt;
    }
    return HostPath(typed, here, rules);
}

class CallSubcommands : public SubcommandGroup {
public:
    void Add(CLI::App& app) override {
        for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
            const auto& sub = kSubcommands[i];
            CLI::App* command = app.add_subcommand(sub.name, sub.help);
            if (morvane::TakesPath(sub.command)) {
                command->add_option("PATH", arguments_[i].path, "Path as the host sees it")
                    ->required();
            }
            if (morvane::TakesAddress(sub.command)) {
                command->add_option("ADDRESS", arguments_[i].address, "Logical address, decimal")
                    ->required();
            }
        }
    }

    std::optional<int> Run(const CLI::App& app, const CommonOptions& common) override {
        for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
            if (!app.got_subcommand(kSubcommands[i].name)) {
                continue;
            }
            std::string path;  // what the inputs' path views
            morvane::PressInputs inputs{};
            if (const std::optional<int> usage = ReadInputs(i, common, path, inputs)) {
                return usage;
            }
            return Call(kSubcommands[i].command, inputs, common);
        }
        return std::nullopt;
    }

private:
    // The ADDRESS and PATH of subcommand `i` into `inputs`, its path held by `path`; a usage
    // error's status if wrong.
    std::optional<int> ReadInputs(std::size_t i, const CommonOptions& common, std::string& path,
                                  morvane::PressInputs& inputs) const {
        const morvane::ClientCommand command = kSubcommands[i].command;
        path = arguments_[i].path;
        if (morvane::TakesAddress(command)) {
            // Unlike the dialog's lenient box, a script wants to hear about a typo.
            const auto address = morvane::StrictDecimal(arguments_[i].address);
            if (!address) {
                return Usage(LooksLikeAnInteger(arguments_[i].address)
                                 ? "ADDRESS " + arguments_[i].address +
                                       " is out of range (-2147483648 to 2147483647)"
                                 : "ADDRESS must be a decimal integer, got \"" +
                                       arguments_[i].address + "\"");
            }
            inputs.address = *address;
        }
        if (morvane::TakesPath(command)) {
            const auto sent = PathToSend(arguments_[i].path, common.rawPath);
            if (!sent) {
                return Usage(
                    "cannot tell the current directory to make PATH absolute; give an "
                    "absolute PATH, or --raw-path");
            }
            path = *sent;
        }
        inputs.path = path;
        return std::nullopt;
    }

    // Makes the call, watched, within the timeout; tells what it saw; its exit status.
    static int Call(morvane::ClientCommand command, const morvane::PressInputs& inputs,
                    const CommonOptions& common) {
        const std::string directory = morvane::FixedExchangeDir();
        const auto started = std::chrono::system_clock::now();
        // Open clears what an earlier exchange left, but a host still at work on that exchange
        // after Open's two seconds may write its late status after Open's command.
        const bool busyBeforeOpen =
            command == morvane::ClientCommand::Open && BusyFileStands(directory);
        // -v tells the library's own looks, from the trace of this call.
        std::unique_ptr<OwnTrace> own;
        if (common.verbose) {
            own = std::make_unique<OwnTrace>();
            own->Mark();
        }
        std::unique_ptr<ExchangeTrace> trace;
        StreamDisplay display(common.codeOnly, [&] {
            // Commands that reach the host show a progress line; each is watched.
            trace =
                std::make_unique<ExchangeTrace>(directory, common.verbose ? &std::cerr : nullptr);
        });
        auto call = std::async(std::launch::async, [&] {
            return morvane::RunPress(command, inputs, morvane::RealLibrary(), display);
        });
        if (common.timeoutSeconds > 0 &&
            call.wait_for(std::chrono::duration<double>(common.timeoutSeconds)) ==
                std::future_status::timeout) {
            std::cerr << "morvanectl: gave up waiting after " << common.timeoutSeconds
                      << " s; the command "
                      << "file stays in " << directory << "\n";
            std::cerr.flush();
            std::cout.flush();
            // The call cannot be interrupted: leave it, as a caller that gave up would.
            if (own) {
                own->Remove();
            }
            std::_Exit(kExitTimeout);
        }
        const int code = call.get();
        std::optional<std::string> status;
        bool busySeen = false;
        if (trace) {
            trace->Note("call returned " + std::to_string(code));
            status = trace->StatusSeen();
            busySeen = trace->BusySeen();
            if (const auto traced = OwnCall(own.get())) {
                trace->Library(*traced);
                // The library's own account over what the watch saw from outside.
                status.reset();
                if (traced->statusRead == StatusRead::Read) {
                    status = traced->statusLine;
                }
                busySeen = traced->busyAtStart || SawBusy(*traced);
            }
            trace.reset();
        }
        if (busyBeforeOpen) {
            std::cerr << "morvanectl: a busy file stood in " << directory
                      << " as Open began: a host may still have been at work on an earlier "
                         "command, and its late answer may have come as Open's\n";
        }
        if (code < 0 || common.verbose) {
            Explain(code, directory, status, busySeen, started);
        }
        return code >= 0 ? kExitSuccess : kExitFailure;
    }

    struct Arguments {
        std::string path;
        std::string address;
    };
    Arguments arguments_[std::size(kSubcommands)];
};

}  // namespace

std::unique_ptr<SubcommandGroup> MakeCallSubcommands() {
    return std::make_unique<CallSubcommands>();
}

}  // namespace morvane::cli
