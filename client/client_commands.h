// SPDX-License-Identifier: MIT
// Everything a client (the test dialogs, morvanectl) knows about each of the ten library
// functions, in one table: the inputs it takes, how it calls the library, the lines it shows
// and the host command it sends. The dialogs add only their control ids (dialog_controls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library_functions.h"
#include "morvane/command_table.h"

namespace morvane {

// One per library function, in the order of their rows in kClientCommands below, which is
// each one's index there.
enum class ClientCommand {
    Open,
    FileLoad,
    FileSave,
    FileAppend,
    CsvImport,
    XmlExport,
    ClearAll,
    DllVersion,
    SwVersion,
    Close,  // the last: the count below is counted to it
};
inline constexpr std::size_t kClientCommandCount =
    static_cast<std::size_t>(ClientCommand::Close) + 1;

// What a press works on: the path box's text (file commands) and the logical address (CSV).
struct PressInputs {
    std::string_view path;
    std::int32_t address = 0;
};

// How a command's lines are built.
enum class LineShape {
    Plain,       // fixed progress line, success "<label> = <code>"
    Path,        // progress "<verb> [<path>] .....", success "<label> <path> = <code>"
    CsvImport,   // path and logical address in both lines
    DllVersion,  // no progress line, success decodes major.minor
    SwVersion,   // success decodes three packed bytes
};

// The library call of a command, through the function table. The path is zero-terminated.
using LibraryCall = int (*)(const LibraryFunctions& library, const char* path,
                            std::int32_t address);

struct ClientCommandRow {
    ClientCommand command;
    LibraryCall call;
    LineShape shape;
    const char* progress;    // the whole progress line, or the verb before the path
    const char* label;       // the success line's word
    const char* errorLabel;  // the error lines' word
    int commandNumber;       // the host command it sends; 0 for none (the library's own version)
};

inline constexpr ClientCommandRow kClientCommands[kClientCommandCount] = {
    {ClientCommand::Open,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.open(); },
     LineShape::Plain, "Opening ....", "Open", "Open", 1},
    {ClientCommand::FileLoad,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileLoad(p); },
     LineShape::Path, "Loading", "Fileload", "Fileload", 4},
    {ClientCommand::FileSave,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileSave(p); },
     LineShape::Path, "Saving", "FileSave", "FileSave", 5},
    {ClientCommand::FileAppend,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileAppend(p); },
     LineShape::Path, "Append", "FileAppend", "FileAppend", 6},
    {ClientCommand::CsvImport,
     [](const LibraryFunctions& l, const char* p, std::int32_t a) { return l.fileCSVImport(p, a); },
     LineShape::CsvImport, "", "", "CSVImport", 7},
    {ClientCommand::XmlExport,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileXMLExport(p); },
     LineShape::Path, "XML Export", "XMLExport", "XMLExport", 8},
    {ClientCommand::ClearAll,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.fileClearAll(); },
     LineShape::Plain, "Clearing All ....", "Clear All", "Clear All", 9},
    {ClientCommand::DllVersion,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.getDLLVersion(); },
     LineShape::DllVersion, "", "", "GetDLLVersion", 0},
    {ClientCommand::SwVersion,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.getSWVersion(); },
     LineShape::SwVersion, "Getting Morvane SW version ....", "", "GetSWVersion", 3},
    {ClientCommand::Close,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.close(); },
     LineShape::Plain, "Closing ....", "Close", "Close", 2},
};

// Row i holds the command whose index is i, and each host command of the one command table is
// sent by exactly one row: so every command has its row, found by its index, and a command
// added to either table without its row does not compile.
constexpr bool OneRowForEachCommand() {
    for (std::size_t i = 0; i < kClientCommandCount; ++i) {
        const ClientCommandRow& row = kClientCommands[i];
        // (Its call is not compared here: under the sanitizers GCC cannot take a lambda's
        // function pointer in a constant expression.)
        if (static_cast<std::size_t>(row.command) != i || row.progress == nullptr ||
            row.label == nullptr || row.errorLabel == nullptr) {
            return false;
        }
        if (row.commandNumber < 0 ||
            row.commandNumber > static_cast<int>(sizeof kCommandTable / sizeof kCommandTable[0])) {
            return false;
        }
    }
    for (const CommandInfo& info : kCommandTable) {
        int rows = 0;
        for (const ClientCommandRow& row : kClientCommands) {
            rows += row.commandNumber == CommandNumber(info.id) ? 1 : 0;
        }
        if (rows != 1) {
            return false;
        }
    }
    return true;
}
static_assert(OneRowForEachCommand(),
              "each client command needs its row, at its index, and each host command one row");

// The row of a command.
constexpr const ClientCommandRow& RowOf(ClientCommand command) {
    return kClientCommands[static_cast<std::size_t>(command)];
}

// The row of the command that a host command number comes from, or nullptr.
constexpr const ClientCommandRow* RowOfCommandNumber(int number) {
    for (const ClientCommandRow& row : kClientCommands) {
        if (row.commandNumber == number && number != 0) {
            return &row;
        }
    }
    return nullptr;
}

// What a command works on: the fields of the host command it sends, in the one command table.
constexpr CommandFields InputsOf(ClientCommand command) {
    const int number = RowOf(command).commandNumber;
    return number == 0 ? CommandFields::None
                       : CommandInfoFor(static_cast<CommandId>(number)).fields;
}
constexpr bool TakesPath(ClientCommand command) {
    return InputsOf(command) != CommandFields::None;
}
constexpr bool TakesAddress(ClientCommand command) {
    return InputsOf(command) == CommandFields::PathAndAddress;
}

}  // namespace morvane
