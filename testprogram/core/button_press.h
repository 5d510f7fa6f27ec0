// SPDX-License-Identifier: MIT
// What one press of a command button does, for every front end: read the boxes, show the
// progress line, make the blocking library call, show the result line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dialog_commands.h"
#include "library_functions.h"
#include "result_lines.h"

namespace morvane {

// Where a press shows its lines. A dialog puts both into its log box and repaints at once; a
// command-line client writes them to different streams.
class PressDisplay {
public:
    virtual ~PressDisplay() = default;
    virtual void ShowProgress(const char* line) = 0;
    virtual void ShowResult(const char* line, int code) = 0;
    // A dialog shows lines bounded to its line buffer; a stream may take them whole.
    virtual bool WantsWholeLines() const { return false; }
};

// Where a press reads its inputs: the text of a dialog box by its control id, in the system's
// 8-bit code page; nothing when the box holds a character that code page cannot carry.
class DialogBoxes {
public:
    virtual ~DialogBoxes() = default;
    virtual std::optional<std::string> TextOf(int boxId) const = 0;
};

// Runs one press and returns the library's result. The path goes to the library whole: only
// the lines shown are bounded, since a cut path would name a different file.
int RunPress(DialogCommand command, const PressInputs& inputs, const LibraryFunctions& library,
             PressDisplay& display);

// The inputs of a dialog press, read from its boxes: the path box's text as it stands, and the
// address box's text by the lenient decimal rule.
PressInputs InputsFromBoxes(DialogCommand command, std::string_view pathBox,
                            std::string_view addressBox);

// A press of the dialog button `buttonId`: reads its boxes and runs it. A box whose text the
// code page cannot carry would name another file: nothing is sent, and the command's error line
// for -7 is shown. False for a control that is no command button.
bool PressButton(int buttonId, const DialogBoxes& boxes, const LibraryFunctions& library,
                 PressDisplay& display);

}  // namespace morvane
