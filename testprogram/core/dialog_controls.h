// SPDX-License-Identifier: MIT
// The dialog's side of each command: its button and the boxes it reads. What the command is and
// does is the client's table (client_commands.h).
#pragma once

#include <cstddef>

#include "client_commands.h"
#include "resource.h"

namespace morvane {

// Dialog control ids of a command; kNoBox where it reads no such box.
inline constexpr int kNoBox = IDC_STATIC;

struct DialogControlsRow {
    ClientCommand command;
    int buttonId;
    int pathBoxId;
    int addressBoxId;
};

// In the dialog's message-map order.
inline constexpr DialogControlsRow kDialogControls[] = {
    {ClientCommand::Open, IDC_OPEN, kNoBox, kNoBox},
    {ClientCommand::FileLoad, IDC_FILE_LOAD, IDC_LOAD_PATH, kNoBox},
    {ClientCommand::FileSave, IDC_FILE_SAVE, IDC_SAVE_PATH, kNoBox},
    {ClientCommand::FileAppend, IDC_FILE_APPEND, IDC_APPEND_PATH, kNoBox},
    {ClientCommand::CsvImport, IDC_CSV_IMPORT, IDC_CSV_PATH, IDC_LOGICAL_ADDRESS},
    {ClientCommand::XmlExport, IDC_XML_EXPORT, IDC_XML_PATH, kNoBox},
    {ClientCommand::ClearAll, IDC_CLEAR_ALL, kNoBox, kNoBox},
    {ClientCommand::DllVersion, IDC_DLL_VERSION, kNoBox, kNoBox},
    {ClientCommand::SwVersion, IDC_SW_VERSION, kNoBox, kNoBox},
    {ClientCommand::Close, IDC_CLOSE, kNoBox, kNoBox},
};

// The controls of a command button, or nullptr for any other control.
constexpr const DialogControlsRow* ControlsOfButton(int buttonId) {
    for (const DialogControlsRow& row : kDialogControls) {
        if (row.buttonId == buttonId) {
            return &row;
        }
    }
    return nullptr;
}

// Each command has its button, once, and its boxes are the ones its inputs need.
constexpr bool ControlsMatchTheInputs() {
    for (const DialogControlsRow& row : kDialogControls) {
        if ((row.pathBoxId != kNoBox) != TakesPath(row.command) ||
            (row.addressBoxId != kNoBox) != TakesAddress(row.command)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < kClientCommandCount; ++i) {
        int buttons = 0;
        for (const DialogControlsRow& row : kDialogControls) {
            buttons += static_cast<std::size_t>(row.command) == i ? 1 : 0;
        }
        if (buttons != 1) {
            return false;
        }
    }
    return sizeof kDialogControls / sizeof kDialogControls[0] == kClientCommandCount;
}
static_assert(ControlsMatchTheInputs(),
              "each command needs one button, and its boxes those its inputs need");

}  // namespace morvane
