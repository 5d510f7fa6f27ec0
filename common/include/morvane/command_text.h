// SPDX-License-Identifier: MIT
// Builds the one-line command text that the host reads from the command file: the one writer of
// the format that command_parser.h reads, for the library and every tool that names a command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "morvane/command_table.h"
#include "morvane/constants.h"

namespace morvane {

using CommandBuffer = std::array<char, kCommandBufferSize>;

// Formats "Word,NNN[,path[,address]]" into the buffer. False (the library's -7) when a path is
// needed but null or holds a line break, or when the text would not fit: a cut path would make
// the host act on a different file.
bool FormatCommandText(CommandId id, const char* path, std::int32_t address, CommandBuffer& buffer);

// The same text as a string, or nothing where FormatCommandText refuses it.
std::optional<std::string> CommandText(CommandId id, const std::string& path = {},
                                       std::int32_t address = 0);

}  // namespace morvane
