// SPDX-License-Identifier: MIT
// Reads a command text the way the host does (the stand-in host, and morvanectl telling what it
// watched), strictly: a known word, its own three-digit
// number, and exactly the fields that command takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/command_table.h"

namespace morvane {

struct ParsedCommand {
    CommandId id;
    std::string path;          // file commands
    std::int32_t address = 0;  // CSV import
};

struct ParseOutcome {
    std::optional<ParsedCommand> command;
    std::string error;  // why the text was refused, when it was
};

ParseOutcome ParseCommandText(std::string_view text);

}  // namespace morvane
