/*
 * Turns a command id and its arguments into one line of text in the caller's fixed buffer, with
 * the table entry's field kind choosing which arguments are used and a failure returned as a
 * result code.
 */
#include "command_text.h"

#include <cstdio>

#include "QorSLIMbusMorvane_IF.h"

namespace morvane {

int FormatCommandText(CommandId id, const char* path, std::int32_t address, CommandBuffer& buffer) {
    const CommandInfo& info = CommandInfoFor(id);
    const int number = CommandNumber(id);
    int length = 0;
    switch (info.fields) {
        case CommandFields::None:
            length = std::snprintf(buffer.data(), buffer.size(), "%s,%03d", info.word, number);
            break;
        case CommandFields::Path:
            if (path == nullptr) {
                return QOR_MORVANE_INVALID_VALUE;
            }
            length =
                std::snprintf(buffer.data(), buffer.size(), "%s,%03d,%s", info.word, number, path);
            break;
        case CommandFields::PathAndAddress:
            if (path == nullptr) {
                return QOR_MORVANE_INVALID_VALUE;
            }
            length = std::snprintf(buffer.data(), buffer.size(), "%s,%03d,%s,%d", info.word, number,
                                   path, static_cast<int>(address));
            break;
    }
    // snprintf returns the length the whole text needs, without its terminator, so a length equal
    // to the buffer size is already cut by one character.
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return QOR_MORVANE_INVALID_VALUE;
    }
    return QOR_MORVANE_OK;
}

}  // namespace morvane
