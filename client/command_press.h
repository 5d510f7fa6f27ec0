// SPDX-License-Identifier: MIT
// What one call of a command does, for every client: show the progress line, make the blocking
// library call, show the result line.
#pragma once

#include "client_commands.h"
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

// Runs one press and returns the library's result. The path goes to the library whole: only
// the lines shown are bounded, since a cut path would name a different file.
int RunPress(ClientCommand command, const PressInputs& inputs, const LibraryFunctions& library,
             PressDisplay& display);

// Shows the result line of `code` for a press that made no call (a refused input).
void ShowPressResult(ClientCommand command, const PressInputs& inputs, int code,
                     PressDisplay& display);

}  // namespace morvane
