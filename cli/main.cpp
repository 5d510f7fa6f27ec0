// morvanectl: drives the Morvane host from a shell, one library call per invocation. The
// progress line goes to stderr before the call, the result line to stdout after it.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "QorSLIMbusMorvane_IF_results.h"
#include "button_press.h"
#include "exchange_dir.h"
#include "exchange_report.h"
#include "morvane/leading_decimal.h"
#include "morvane/version_report.h"
#include "subcommands.h"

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
        std::cout.flush();
    }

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

// Says what the tool can tell about a failure; the result line itself is already out.
void Explain(int code, const std::string& directory,
             std::chrono::system_clock::time_point started) {
    if (code == QOR_MORVANE_FILE_WRITE_ERROR) {
        std::cerr << "morvanectl: cannot write a command into " << directory << ": "
                  << morvane::cli::WhyNotWritable(directory) << "\n";
    } else if (code == QOR_MORVANE_FILE_READ_ERROR) {
        std::cerr << "morvanectl: no host answered within about 2 s in " << directory << "\n";
    }
    const std::string message = morvane::cli::HostMessage(directory, started);
    if (!message.empty()) {
        std::cerr << "morvanectl: the host says: " << message << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Drives the Morvane host application through the QorSLIMbusMorvane_IF library.\n"
        "Prints the progress line on stderr and the result line on stdout. Exit status:\n"
        "0 for a result of 0 or more, 1 for a negative result, 2 for a usage error,\n"
        "3 when --timeout gave up waiting.",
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
    double timeout = 0;
    app.add_flag("--code", codeOnly, "Print only the integer result instead of the result line");
    app.add_flag("-v,--verbose", verbose,
                 "Trace the exchange files on stderr while the call runs, and show the host's "
                 "reply message");
    app.add_option("--timeout", timeout,
                   "Give up waiting after SECONDS (exit status 3). The command file stays; the "
                   "host may still carry the command out and write a status file, which the next "
                   "call removes before it sends its own command")
        ->check(CLI::PositiveNumber)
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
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

    for (std::size_t i = 0; i < std::size(kSubcommands); ++i) {
        const auto& sub = kSubcommands[i];
        if (!app.got_subcommand(sub.name)) {
            continue;
        }
        morvane::PressInputs inputs{arguments[i].path, 0};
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

        const std::string directory = morvane::FixedExchangeDir();
        const auto started = std::chrono::system_clock::now();
        std::unique_ptr<morvane::cli::ExchangeTrace> trace;
        StreamDisplay display(codeOnly, [&] {
            if (verbose) {
                trace = std::make_unique<morvane::cli::ExchangeTrace>(directory, std::cerr);
            }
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
        if (trace) {
            trace->Note("call returned " + std::to_string(code));
            trace.reset();
        }
        if (code < 0 || verbose) {
            Explain(code, directory, started);
        }
        return code >= 0 ? morvane::cli::kExitSuccess : morvane::cli::kExitFailure;
    }
    return morvane::cli::kExitUsage;
}
