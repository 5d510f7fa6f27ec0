// SPDX-License-Identifier: MIT
#include "morvane/command_text.h"

#include <cstdio>
#include <cstring>

namespace morvane {

namespace {

// A command text is one line: a line break in a path would cut it, or smuggle in a second
// command for a host that reads line by line.
bool FitsOneLine(const char* path) {
    return std::strpbrk(path, "\r\n") == nullptr;
}

}  // namespace

bool FormatCommandText(CommandId id, const char* path, std::int32_t address,
                       CommandBuffer& buffer) {
    const CommandInfo& info = CommandInfoFor(id);
    if (info.fields != CommandFields::None && (path == nullptr || !FitsOneLine(path))) {
        return false;
    }
    const int number = CommandNumber(id);
    int length = 0;
    switch (info.fields) {
        case CommandFields::None:
            length = std::snprintf(buffer.data(), buffer.size(), "%s,%03d", info.word, number);
            break;
        case CommandFields::Path:
            length =
                std::snprintf(buffer.data(), buffer.size(), "%s,%03d,%s", info.word, number, path);
            break;
        case CommandFields::PathAndAddress:
            length = std::snprintf(buffer.data(), buffer.size(), "%s,%03d,%s,%d", info.word, number,
                                   path, static_cast<int>(address));
            break;
    }
    return length >= 0 && static_cast<std::size_t>(length) < buffer.size();
}

std::optional<std::string> CommandText(CommandId id, const std::string& path,
                                       std::int32_t address) {
    CommandBuffer buffer{};
    if (!FormatCommandText(id, path.c_str(), address, buffer)) {
        return std::nullopt;
    }
    return std::string(buffer.data());
}

}  // namespace morvane
