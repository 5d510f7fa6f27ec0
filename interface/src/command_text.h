// SPDX-License-Identifier: MIT
// Builds the one-line command text that the host reads from the command file.
#pragma once

#include <array>
#include <cstdint>

#include "morvane/command_table.h"
#include "morvane/constants.h"

namespace morvane {

using CommandBuffer = std::array<char, kCommandBufferSize>;

// Formats "Word,NNN[,path[,address]]" into the buffer and returns 0. Returns -7 without
// touching the buffer's meaning when a path is needed but null, or when the text would not fit:
// a cut path would make the host act on a different file.
int FormatCommandText(CommandId id, const char* path, std::int32_t address, CommandBuffer& buffer);

}  // namespace morvane
