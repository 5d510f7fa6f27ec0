// The subcommands of morvanectl: one per library function.
#pragma once

#include "result_lines.h"

namespace morvane::cli {

struct Subcommand {
    const char* name;
    TestCommand command;
    bool takesPath;
    bool takesAddress;
    const char* help;
};

inline constexpr Subcommand kSubcommands[] = {
    {"open", TestCommand::Open, false, false, "Open a session with the host"},
    {"close", TestCommand::Close, false, false, "Close the session"},
    {"sw-version", TestCommand::SwVersion, false, false, "Print the host's software version"},
    {"dll-version", TestCommand::DllVersion, false, false,
     "Print the library's version (needs no host)"},
    {"clear-all", TestCommand::ClearAll, false, false, "Empty the host's script"},
    {"load", TestCommand::FileLoad, true, false, "Load a script list file, replacing the script"},
    {"save", TestCommand::FileSave, true, false, "Save the script to a script list file"},
    {"append", TestCommand::FileAppend, true, false, "Append a script list file to the script"},
    {"csv-import", TestCommand::CsvImport, true, true,
     "Import a CSV file for a SLIMbus logical address"},
    {"xml-export", TestCommand::XmlExport, true, false, "Export the script as XML"},
};

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the call returned a negative result
inline constexpr int kExitUsage = 2;

}  // namespace morvane::cli
