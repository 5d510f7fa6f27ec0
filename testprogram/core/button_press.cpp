// SPDX-License-Identifier: MIT
#include "button_press.h"

#include "QorSLIMbusMorvane_IF.h"

namespace morvane {

// Turns a press of a dialog button into a command: PressButton finds the button's row, reads the
// boxes it names, and runs the command with the inputs built here, which take only what that
// command uses.
PressInputs InputsFromBoxes(ClientCommand command, std::string_view pathBox,
                            std::string_view addressBox) {
    PressInputs inputs;
    if (TakesPath(command)) {
        inputs.path = pathBox;
    }
    if (TakesAddress(command)) {
        inputs.address = AddressFromBox(addressBox);
    }
    return inputs;
}

bool PressButton(int buttonId, const DialogBoxes& boxes, const LibraryFunctions& library,
                 PressDisplay& display) {
    const DialogControlsRow* row = ControlsOfButton(buttonId);
    if (row == nullptr) {
        return false;
    }
    // A box the button lacks counts as empty text, so nothing here means a failed read.
    const auto path =
        row->pathBoxId != kNoBox ? boxes.TextOf(row->pathBoxId) : std::optional<std::string>("");
    const auto address = row->addressBoxId != kNoBox ? boxes.TextOf(row->addressBoxId)
                                                     : std::optional<std::string>("");
    if (!path || !address) {
        ShowPressResult(row->command, PressInputs{}, QOR_MORVANE_INVALID_VALUE, display);
        return true;
    }
    // The inputs view `path` without copying it, so it must outlive this call.
    RunPress(row->command, InputsFromBoxes(row->command, *path, *address), library, display);
    return true;
}

}  // namespace morvane
