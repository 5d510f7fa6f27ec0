// SPDX-License-Identifier: MIT
// The subcommands of morvanectl: one per library function.
#pragma once

#include <cstddef>
#include <string>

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
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitTimeout = 3;
inline constexpr int kExitWriteError = 4;
inline constexpr int kExitNotRead = kExitWriteError;  // compare's: a session file not read
inline constexpr int kExitNoHost = 5;
inline constexpr int kExitCannotWatch = 6;
inline constexpr int kExitCompareNotWritten = 7;
inline constexpr int kExitStopped = 130;

// What an exit status means, as the help texts say it: the tool's in general, and check-host's
// and compare's in their own words. The help texts are made from these rows alone.
struct ExitMeaning {
    int status;
    const char* meaning;
};
inline constexpr ExitMeaning kExitMeanings[] = {
    {kExitSuccess, "for a result of 0 or more"},
    {kExitFailure, "for a negative result (check-host: a rule fails)"},
    {kExitUsage, "for a usage error"},
    {kExitTimeout, "when --timeout gave up waiting"},
    {kExitWriteError, "when the output, a report or a recording could not be written"},
    {kExitNoHost, "when check-host found no host answering"},
    {kExitCannotWatch,
     "when the directory cannot be watched or was lost, another client mixed in, or record's "
     "FILE cannot be taken"},
    {kExitStopped, "when check-host was stopped by Ctrl+C"},
};
inline constexpr ExitMeaning kCheckHostExits[] = {
    {kExitSuccess, "every rule checked holds"},
    {kExitFailure, "one fails"},
    {kExitTimeout, "an exchange was still under way at --timeout"},
    {kExitWriteError, "a report or the page could not be written"},
    {kExitNoHost, "no host answered"},
    {kExitCannotWatch, "another client used the directory or it cannot be watched"},
    {kExitStopped, "stopped by Ctrl+C before its end"},
};
inline constexpr ExitMeaning kCompareExits[] = {
    {kExitSuccess, "nothing differs beyond one look"},
    {kExitFailure, "something does"},
    {kExitUsage, "a usage error (--html naming an input or a file already there)"},
    {kExitNotRead, "a session cannot be read"},
    {kExitCompareNotWritten,
     "the page or the output cannot be written (the comparison printed "
     "stands)"},
};

// "0 for a result of 0 or more, 1 for ..." (with `separator` ": ", "0: every rule ...").
template <std::size_t N>
std::string ExitStatusText(const ExitMeaning (&meanings)[N], const char* separator = " ") {
    std::string text;
    for (const ExitMeaning& row : meanings) {
        text += (text.empty() ? "" : ", ") + std::to_string(row.status) + separator + row.meaning;
    }
    return text;
}

// The longest --timeout taken, in seconds: a day.
inline constexpr double kMaxTimeoutSeconds = 86400;

}  // namespace morvane::cli
