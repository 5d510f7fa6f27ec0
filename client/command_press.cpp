// SPDX-License-Identifier: MIT
#include "command_press.h"

#include <string>

namespace morvane {

// Both functions take the display's WantsWholeLines answer to choose between a string of any
// length and a line cut to LineBuffer. RunPress shows the progress line, calls the library through
// the command's table row, and hands the code to ShowPressResult, so both lines come from the same
// inputs.
void ShowPressResult(ClientCommand command, const PressInputs& inputs, int code,
                     PressDisplay& display) {
    if (display.WantsWholeLines()) {
        display.ShowResult(ResultText(command, inputs, code).c_str(), code);
        return;
    }
    LineBuffer line{};
    FormatResultLine(command, inputs, code, line);
    display.ShowResult(line.data(), code);
}

int RunPress(ClientCommand command, const PressInputs& inputs, const LibraryFunctions& library,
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
    // A string_view need not end in a zero byte, so this copy supplies the terminator the library
    // call relies on.
    const std::string path(inputs.path);
    const int code = RowOf(command).call(library, path.c_str(), inputs.address);
    ShowPressResult(command, inputs, code, display);
    return code;
}

}  // namespace morvane
