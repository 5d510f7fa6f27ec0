#include "button_press.h"

namespace morvane {

int RunPress(DialogCommand command, const PressInputs& inputs, const LibraryFunctions& library,
             PressDisplay& display) {
    LineBuffer line{};
    if (HasProgressLine(command)) {
        FormatProgressLine(command, inputs, line);
        display.ShowProgress(line.data());
    }
    const std::string path(inputs.path);
    const int code = RowOf(command).call(library, path.c_str(), inputs.address);
    FormatResultLine(command, inputs, code, line);
    display.ShowResult(line.data(), code);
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
    const std::string path = row->pathBoxId != kNoBox ? boxes.TextOf(row->pathBoxId) : "";
    const std::string address =
        row->addressBoxId != kNoBox ? boxes.TextOf(row->addressBoxId) : "";
    RunPress(row->command, InputsFromBoxes(row->command, path, address), library, display);
    return true;
}

}  // namespace morvane
