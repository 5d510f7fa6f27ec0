// The texts the test program shows for each button press: a progress line before the call and a
// result line after it. Pure text: no window, no file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dialog_commands.h"
#include "morvane/constants.h"

namespace morvane {

// Every line fits this buffer; a longer one is cut to its first 255 characters.
using LineBuffer = std::array<char, kLineBufferSize>;

// The name of a failure code from -1 to -7, or nullptr for any other code.
const char* ResultCodeName(int code);

// The logical address typed into the address box, by the same rule as a status line.
std::int32_t AddressFromBox(std::string_view text);

// True when the command shows a line before its call (all but the DLL version).
bool HasProgressLine(DialogCommand command);

// The progress line; empty for a command that has none.
void FormatProgressLine(DialogCommand command, const PressInputs& inputs, LineBuffer& line);

// The success line for a code of 0 or more, the named-error line for -1 to -7, the
// unnamed-error line below that.
void FormatResultLine(DialogCommand command, const PressInputs& inputs, int code, LineBuffer& line);

}  // namespace morvane
