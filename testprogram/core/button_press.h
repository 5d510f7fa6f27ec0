// What one press of a command button does, for every front end: show the progress line, make
// the blocking library call, show the result line.
#pragma once

#include <string_view>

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
};

// The library call of a command alone. The path goes to the library whole: only the lines
// shown are bounded, since a cut path would name a different file.
int CallLibrary(TestCommand command, const PressInputs& inputs, const LibraryFunctions& library);

// Runs one press and returns the library's result.
int RunPress(TestCommand command, const PressInputs& inputs, const LibraryFunctions& library,
             PressDisplay& display);

// The inputs of a dialog press, read from its boxes: the path box's text as it stands, and the
// address box's text by the lenient decimal rule.
PressInputs InputsFromBoxes(TestCommand command, std::string_view pathBox,
                            std::string_view addressBox);

}  // namespace morvane
