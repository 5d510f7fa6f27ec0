// SPDX-License-Identifier: MIT
#include "button_press.h"

#include "QorSLIMbusMorvane_IF.h"

namespace morvane {

namespace {

void ShowResult(DialogCommand command, const PressInputs& inputs, int code, PressDisplay& display) {
    if (display.WantsWholeLines()) {
        display.ShowResult(ResultText(command, inputs, code).c_str(), code);
        return;
    }
    LineBuffer line{};
    FormatResultLine(command, inputs, code, line);
    display.ShowResult(line.data(), code);
}

}  // namespace

int RunPress(DialogCommand command, const PressInputs& inputs, const LibraryFunctions& library,
             PressDisplay& display) {
    LineBuffer line{};
    if (HasProgressLine(command)) {
        if (display.WantsWholeLines()) {
            display.ShowProgress(ProgressText(command, inputs).c_str());
        } else {
            FormatProgressLine(command, inputs, line);
            display.ShowProgress(line.data());
        }
    }
    const std::string path(inputs.path);
    const int code = RowOf(command).call(library, path.c_str(), inputs.address);
    ShowResult(command, inputs, code, display);
    return code;
}

PressInputs InputsFromBoxes(DialogCommand command, std::string_view pathBox,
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
    const DialogCommandRow* row = RowOfButton(buttonId);
    if (row == nullptr) {
        return false;
    }
    const auto path =
        row->pathBoxId != kNoBox ? boxes.TextOf(row->pathBoxId) : std::optional<std::string>("");
    const auto address = row->addressBoxId != kNoBox ? boxes.TextOf(row->addressBoxId)
                                                     : std::optional<std::string>("");
    if (!path || !address) {
        ShowResult(row->command, PressInputs{}, QOR_MORVANE_INVALID_VALUE, display);
        return true;
    }
    RunPress(row->command, InputsFromBoxes(row->command, *path, *address), library, display);
    return true;
}

}  // namespace morvane
