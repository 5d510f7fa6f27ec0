// morvanectl: drives the Morvane host from a shell, one library call per invocation. The
// progress line goes to stderr before the call, the result line to stdout after it.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "button_press.h"
#include "morvane/leading_decimal.h"
#include "subcommands.h"

namespace {

using morvane::cli::kSubcommands;

class StreamDisplay : public morvane::PressDisplay {
public:
    explicit StreamDisplay(bool codeOnly) : codeOnly_(codeOnly) {}
    void ShowProgress(const char* line) override {
        std::cerr << line << std::endl;  // seen before the call blocks
    }
    void ShowResult(const char* line, int code) override {
        if (codeOnly_) {
            std::cout << code << "\n";
        } else {
            std::cout << line << "\n";
        }
    }

private:
    bool codeOnly_;
};

bool IsSubcommand(const std::string& word) {
    for (const auto& sub : kSubcommands) {
        if (word == sub.name) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Drives the Morvane host application through the QorSLIMbusMorvane_IF library.\n"
        "Prints the progress line on stderr and the result line on stdout. Exit status:\n"
        "0 for a result of 0 or more, 1 for a negative result, 2 for a usage error.",
        "morvanectl"};
    app.require_subcommand(1);
    bool codeOnly = false;
    app.add_flag("--code", codeOnly, "Print only the integer result instead of the result line");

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
    } catch (const CLI::RequiredError& error) {
        // CLI11 reports a mistyped subcommand only as a missing one; name it.
        for (int i = 1; i < argc; ++i) {
            if (argv[i][0] == '-') {
                continue;
            }
            if (!IsSubcommand(argv[i])) {
                std::cerr << "morvanectl: unknown subcommand \"" << argv[i]
                          << "\"; see morvanectl --help\n";
                return morvane::cli::kExitUsage;
            }
            break;
        }
        app.exit(error);
        return morvane::cli::kExitUsage;
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? morvane::cli::kExitSuccess : morvane::cli::kExitUsage;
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
                std::cerr << "morvanectl: ADDRESS must be a decimal integer, got \""
                          << arguments[i].address << "\"\n";
                return morvane::cli::kExitUsage;
            }
            inputs.address = *address;
        }
        StreamDisplay display(codeOnly);
        const int code = morvane::RunPress(sub.command, inputs, morvane::RealLibrary(), display);
        return code >= 0 ? morvane::cli::kExitSuccess : morvane::cli::kExitFailure;
    }
    return morvane::cli::kExitUsage;
}
