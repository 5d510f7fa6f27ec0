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
};

// The CSV import travels under the word "FileAppend"; its number and fourth field tell it apart.
inline constexpr CommandInfo kCommandTable[] = {
    {CommandId::Open, "Open", CommandFields::None},
    {CommandId::Close, "Close", CommandFields::None},
    {CommandId::GetSWVersion, "GetSWVersion", CommandFields::None},
    {CommandId::FileLoad, "FileLoad", CommandFields::Path},
    {CommandId::FileSave, "FileSave", CommandFields::Path},
    {CommandId::FileAppend, "FileAppend", CommandFields::Path},
    {CommandId::FileCSVImport, "FileAppend", CommandFields::PathAndAddress},
    {CommandId::FileXMLExport, "FileXMLExport", CommandFields::Path},
    {CommandId::FileClearAll, "FileClearAll", CommandFields::None},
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
