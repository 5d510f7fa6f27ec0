// SPDX-License-Identifier: MIT
// The subcommands of morvanectl: one per library function.
#pragma once

#include <cstddef>

#include "client_commands.h"

namespace morvane::cli {

struct Subcommand {
    const char* name;
    ClientCommand command;  // its inputs come from the command's row
    const char* help;
};

inline constexpr Subcommand kSubcommands[] = {
    {"open", ClientCommand::Open, "Open a session with the host"},
    {"close", ClientCommand::Close, "Close the session"},
    {"sw-version", ClientCommand::SwVersion, "Print the host's software version"},
    {"dll-version", ClientCommand::DllVersion, "Print the library's version (needs no host)"},
    {"clear-all", ClientCommand::ClearAll, "Empty the host's script"},
    {"load", ClientCommand::FileLoad, "Load a script list file, replacing the script"},
    {"save", ClientCommand::FileSave, "Save the script to a script list file"},
    {"append", ClientCommand::FileAppend, "Append a script list file to the script"},
    {"csv-import", ClientCommand::CsvImport, "Import a CSV file for a SLIMbus logical address"},
    {"xml-export", ClientCommand::XmlExport, "Export the script as XML"},
};

// Each client command is one subcommand, once.
constexpr bool OneSubcommandForEachCommand() {
    for (std::size_t i = 0; i < kClientCommandCount; ++i) {
        int subcommands = 0;
        for (const Subcommand& sub : kSubcommands) {
            subcommands += static_cast<std::size_t>(sub.command) == i ? 1 : 0;
        }
        if (subcommands != 1) {
            return false;
        }
    }
    return sizeof kSubcommands / sizeof kSubcommands[0] == kClientCommandCount;
}
static_assert(OneSubcommandForEachCommand(), "each client command needs one subcommand");

// Exit statuses, each with one meaning for every subcommand.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the call returned a negative result; a rule fails
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTimeout = 3;     // --timeout gave up waiting
inline constexpr int kExitWriteError = 4;  // the output, a report or a recording not written;
                                           // compare: a session file not read (kExitNotRead)
inline constexpr int kExitNotRead = kExitWriteError;
inline constexpr int kExitNoHost = 5;  // check-host: no host answered at all
// check-host, watch, record: the directory cannot be watched or was lost, another client
// mixed in, or FILE cannot be taken.
inline constexpr int kExitCannotWatch = 6;
// compare: its page or its output not written; the comparison stands as printed.
inline constexpr int kExitCompareNotWritten = 7;
inline constexpr int kExitStopped = 130;  // check-host: stopped by Ctrl+C before its end

// The longest --timeout taken, in seconds: a day.
inline constexpr double kMaxTimeoutSeconds = 86400;

}  // namespace morvane::cli
