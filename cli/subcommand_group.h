// SPDX-License-Identifier: MIT
// A group of morvanectl's subcommands: it adds its subcommands and their options to the
// application, and runs the one given. main.cpp builds the application from a table of them.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace morvane::cli {

// The options every subcommand takes, before or after it.
struct CommonOptions {
    bool codeOnly = false;
    bool verbose = false;
    bool rawPath = false;
    double timeoutSeconds = 0;  // 0: none given
};

class SubcommandGroup {
public:
    virtual ~SubcommandGroup() = default;
    virtual void Add(CLI::App& app) = 0;
    // The exit status when one of the group's subcommands was given; nothing otherwise.
    virtual std::optional<int> Run(const CLI::App& app, const CommonOptions& common) = 0;
};

// The ten library calls, one subcommand each.
std::unique_ptr<SubcommandGroup> MakeCallSubcommands();
// check-host, watch and record.
std::unique_ptr<SubcommandGroup> MakeWatchSubcommands();
// compare.
std::unique_ptr<SubcommandGroup> MakeCompareSubcommand();

// A usage error: one line on stderr, and its exit status.
int Usage(const std::string& message);

}  // namespace morvane::cli
