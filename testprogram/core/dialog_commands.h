// SPDX-License-Identifier: MIT
// Everything the test program knows about each of its commands, in one table: the inputs it
// reads, how it calls the library, the lines it shows and the dialog controls it belongs to.
// Adding a command is one row here plus its function in the library's table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library_functions.h"
#include "resource.h"

namespace morvane {

// One per button of the dialog; each calls one exported function.
enum class DialogCommand {
    Open,
    Close,
    DllVersion,
    SwVersion,
    ClearAll,
    FileLoad,
    FileSave,
    FileAppend,
    CsvImport,
    XmlExport,
};

// What a command works on.
enum class CommandInputs {
    None,
    Path,
    PathAndAddress,
};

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

// Dialog control ids of a command; kNoBox where it reads no such box.
inline constexpr int kNoBox = IDC_STATIC;

// The library call of a command, through the function table. The path is zero-terminated.
using LibraryCall = int (*)(const LibraryFunctions& library, const char* path,
                            std::int32_t address);

struct DialogCommandRow {
    DialogCommand command;
    CommandInputs inputs;
    LibraryCall call;
    LineShape shape;
    const char* progress;    // the whole progress line, or the verb before the path
    const char* label;       // the success line's word
    const char* errorLabel;  // the error lines' word
    int buttonId;
    int pathBoxId;
    int addressBoxId;
    int commandNumber;  // the host command it sends; 0 for none (the library's own version)
};

// In the dialog's message-map order.
inline constexpr DialogCommandRow kDialogCommands[] = {
    {DialogCommand::Open, CommandInputs::None,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.open(); },
     LineShape::Plain, "Opening ....", "Open", "Open", IDC_OPEN, kNoBox, kNoBox, 1},
    {DialogCommand::FileLoad, CommandInputs::Path,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileLoad(p); },
     LineShape::Path, "Loading", "Fileload", "Fileload", IDC_FILE_LOAD, IDC_LOAD_PATH, kNoBox, 4},
    {DialogCommand::FileSave, CommandInputs::Path,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileSave(p); },
     LineShape::Path, "Saving", "FileSave", "FileSave", IDC_FILE_SAVE, IDC_SAVE_PATH, kNoBox, 5},
    {DialogCommand::FileAppend, CommandInputs::Path,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileAppend(p); },
     LineShape::Path, "Append", "FileAppend", "FileAppend", IDC_FILE_APPEND, IDC_APPEND_PATH,
     kNoBox, 6},
    {DialogCommand::CsvImport, CommandInputs::PathAndAddress,
     [](const LibraryFunctions& l, const char* p, std::int32_t a) { return l.fileCSVImport(p, a); },
     LineShape::CsvImport, "", "", "CSVImport", IDC_CSV_IMPORT, IDC_CSV_PATH, IDC_LOGICAL_ADDRESS,
     7},
    {DialogCommand::XmlExport, CommandInputs::Path,
     [](const LibraryFunctions& l, const char* p, std::int32_t) { return l.fileXMLExport(p); },
     LineShape::Path, "XML Export", "XMLExport", "XMLExport", IDC_XML_EXPORT, IDC_XML_PATH, kNoBox,
     8},
    {DialogCommand::ClearAll, CommandInputs::None,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.fileClearAll(); },
     LineShape::Plain, "Clearing All ....", "Clear All", "Clear All", IDC_CLEAR_ALL, kNoBox, kNoBox,
     9},
    {DialogCommand::DllVersion, CommandInputs::None,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.getDLLVersion(); },
     LineShape::DllVersion, "", "", "GetDLLVersion", IDC_DLL_VERSION, kNoBox, kNoBox, 0},
    {DialogCommand::SwVersion, CommandInputs::None,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.getSWVersion(); },
     LineShape::SwVersion, "Getting Morvane SW version ....", "", "GetSWVersion", IDC_SW_VERSION,
     kNoBox, kNoBox, 3},
    {DialogCommand::Close, CommandInputs::None,
     [](const LibraryFunctions& l, const char*, std::int32_t) { return l.close(); },
     LineShape::Plain, "Closing ....", "Close", "Close", IDC_CLOSE, kNoBox, kNoBox, 2},
};

// The row of a command; every command has one.
constexpr const DialogCommandRow& RowOf(DialogCommand command) {
    for (const DialogCommandRow& row : kDialogCommands) {
        if (row.command == command) {
            return row;
        }
    }
    return kDialogCommands[0];
}

// The row of the command that a host command number comes from, or nullptr.
constexpr const DialogCommandRow* RowOfCommandNumber(int number) {
    for (const DialogCommandRow& row : kDialogCommands) {
        if (row.commandNumber == number && number != 0) {
            return &row;
        }
    }
    return nullptr;
}

// The row of a command button, or nullptr for any other control.
constexpr const DialogCommandRow* RowOfButton(int buttonId) {
    for (const DialogCommandRow& row : kDialogCommands) {
        if (row.buttonId == buttonId) {
            return &row;
        }
    }
    return nullptr;
}

constexpr bool TakesPath(DialogCommand command) {
    return RowOf(command).inputs != CommandInputs::None;
}
constexpr bool TakesAddress(DialogCommand command) {
    return RowOf(command).inputs == CommandInputs::PathAndAddress;
}

}  // namespace morvane
