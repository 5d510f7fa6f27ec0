// SPDX-License-Identifier: MIT
// The nine commands the host understands: word, number and the fields that follow them.
#pragma once

namespace morvane {

enum class CommandId : int {
    Open = 1,
    Close = 2,
    GetSWVersion = 3,
    FileLoad = 4,
    FileSave = 5,
    FileAppend = 6,
    FileCSVImport = 7,
    FileXMLExport = 8,
    FileClearAll = 9,
};

enum class CommandFields {
    None,            // "Word,NNN"
    Path,            // "Word,NNN,path"
    PathAndAddress,  // "Word,NNN,path,address"
};

struct CommandInfo {
    CommandId id;
    const char* word;
    CommandFields fields;
    const char* function;  // the library's exported function that sends it
};

// The CSV import travels under the word "FileAppend"; its number and fourth field tell it apart.
inline constexpr CommandInfo kCommandTable[] = {
    {CommandId::Open, "Open", CommandFields::None, "QorSLIMbusMVOpen"},
    {CommandId::Close, "Close", CommandFields::None, "QorSLIMbusMVClose"},
    {CommandId::GetSWVersion, "GetSWVersion", CommandFields::None, "QorSLIMbusMVGetSWVersion"},
    {CommandId::FileLoad, "FileLoad", CommandFields::Path, "QorSLIMbusMVFileLoad"},
    {CommandId::FileSave, "FileSave", CommandFields::Path, "QorSLIMbusMVFileSave"},
    {CommandId::FileAppend, "FileAppend", CommandFields::Path, "QorSLIMbusMVFileAppend"},
    {CommandId::FileCSVImport, "FileAppend", CommandFields::PathAndAddress,
     "QorSLIMbusMVFileCSVImport"},
    {CommandId::FileXMLExport, "FileXMLExport", CommandFields::Path, "QorSLIMbusMVFileXMLExport"},
    {CommandId::FileClearAll, "FileClearAll", CommandFields::None, "QorSLIMbusMVFileClearAll"},
};

constexpr int CommandNumber(CommandId id) {
    return static_cast<int>(id);
}

// Row n - 1 holds command number n, so a command finds its row by its number.
constexpr bool RowsInNumberOrder() {
    int expected = 1;
    for (const CommandInfo& info : kCommandTable) {
        if (CommandNumber(info.id) != expected++) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInNumberOrder(), "the command table's rows must be in number order");

// The table row of a command; every CommandId has one.
constexpr const CommandInfo& CommandInfoFor(CommandId id) {
    return kCommandTable[CommandNumber(id) - 1];
}

}  // namespace morvane
