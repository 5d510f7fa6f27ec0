// SPDX-License-Identifier: MIT
// The texts the test program shows for each button press: a progress line before the call and a
// result line after it. Pure text: no window, no file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client_commands.h"
#include "morvane/constants.h"

namespace morvane {

// Every line the dialog shows fits this buffer. A line that would be longer has its path
// shortened in the middle, the cut marked with "...", so that the verb, the brackets and the
// result or error name always stay on the line.
using LineBuffer = std::array<char, kLineBufferSize>;

// The length in bytes of the character that starts at `text[at]`, in the encoding of the shown
// text, so that a shortened path never ends in half a character. The default reads UTF-8 (a
// byte that starts no valid sequence counts alone), which also never splits a single-byte
// code page's characters; a front end on a double-byte code page sets its own.
using CharacterLength = std::size_t (*)(std::string_view text, std::size_t at);
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at);
void SetLineCharacterLength(CharacterLength length);

// The name of a failure code from -1 to -7, or nullptr for any other code.
const char* ResultCodeName(int code);

// The logical address typed into the address box, by the same rule as a status line.
std::int32_t AddressFromBox(std::string_view text);

// True when the command shows a line before its call (all but the DLL version).
bool HasProgressLine(ClientCommand command);

// The progress line; empty for a command that has none.
void FormatProgressLine(ClientCommand command, const PressInputs& inputs, LineBuffer& line);

// The success line for a code of 0 or more, the named-error line for -1 to -7, the
// unnamed-error line below that.
void FormatResultLine(ClientCommand command, const PressInputs& inputs, int code, LineBuffer& line);

// The same lines whole, however long the path, for front ends without a line buffer.
std::string ProgressText(ClientCommand command, const PressInputs& inputs);
std::string ResultText(ClientCommand command, const PressInputs& inputs, int code);

}  // namespace morvane
