// SPDX-License-Identifier: MIT
// What one press of a command button does in a dialog: read its boxes, then run the command as
// every client does (command_press.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command_press.h"
#include "dialog_controls.h"
#include "library_functions.h"

namespace morvane {

// Where a press reads its inputs: the text of a dialog box by its control id, in the system's
// 8-bit code page; nothing when the box holds a character that code page cannot carry.
class DialogBoxes {
public:
    virtual ~DialogBoxes() = default;
    virtual std::optional<std::string> TextOf(int boxId) const = 0;
};

// The inputs of a dialog press, read from its boxes: the path box's text as it stands, and the
// address box's text by the lenient decimal rule.
PressInputs InputsFromBoxes(ClientCommand command, std::string_view pathBox,
                            std::string_view addressBox);

// A press of the dialog button `buttonId`: reads its boxes and runs it. A box whose text the
// code page cannot carry would name another file: nothing is sent, and the command's error line
// for -7 is shown. False for a control that is no command button.
bool PressButton(int buttonId, const DialogBoxes& boxes, const LibraryFunctions& library,
                 PressDisplay& display);

}  // namespace morvane
