// SPDX-License-Identifier: MIT
#include "morvane/command_parser.h"

#include <vector>

#include "morvane/leading_decimal.h"
#include "morvane/text_fields.h"

namespace morvane {

namespace {

// Reads a command text back into a command id, path and address, or into a refusal that says why.
// The text is split at its commas, the second field must be a three-digit number, and the command
// table is then searched for an entry that matches word and number together. Only that entry tells
// how many fields belong to the command, so their count is checked after the search and before the
// path and address are taken out.
std::size_t FieldCount(CommandFields fields) {
    switch (fields) {
        case CommandFields::None: return 2;
        case CommandFields::Path: return 3;
        case CommandFields::PathAndAddress: return 4;
    }
    return 0;
}

ParseOutcome Refuse(std::string why) {
    return {std::nullopt, std::move(why)};
}

}  // namespace

ParseOutcome ParseCommandText(std::string_view text) {
    // A NUL would cut the path short on its way to the file system.
    if (text.find('\0') != std::string_view::npos) {
        return Refuse("command holds a NUL byte");
    }
    const std::vector<std::string_view> fields = SplitAtCommas(text);
    // Both the word and the number must be there before fields[1] is read below.
    if (fields.size() < 2) {
        return Refuse("no command number");
    }
    const auto parsedNumber = UnsignedDecimal(fields[1]);
    // The size test holds the number to its zero-padded form: 004 passes, while 4 and 0004 do not.
    // UnsignedDecimal then turns away three characters that are not all digits, such as +04.
    if (fields[1].size() != 3 || !parsedNumber) {
        return Refuse("command number is not three digits");
    }
    const int number = *parsedNumber;

    bool wordKnown = false;
    for (const CommandInfo& info : kCommandTable) {
        if (fields[0] != info.word) {
            continue;
        }
        wordKnown = true;
        if (CommandNumber(info.id) != number) {
            continue;  // "FileAppend" has two numbers
        }
        if (fields.size() != FieldCount(info.fields)) {
            return Refuse(std::string(info.word) + " takes " +
                          std::to_string(FieldCount(info.fields)) + " fields, got " +
                          std::to_string(fields.size()));
        }
        ParsedCommand command{info.id, {}, 0};
        if (info.fields != CommandFields::None) {
            command.path = std::string(fields[2]);
        }
        // StrictDecimal accepts a sign, so -5 is an address here, but a blank, an empty field or a
        // value outside 32 bits refuses the whole command.
        if (info.fields == CommandFields::PathAndAddress) {
            const auto address = StrictDecimal(fields[3]);
            if (!address) {
                return Refuse("logical address is not a decimal number");
            }
            command.address = *address;
        }
        return {command, {}};
    }
    // Reached when no entry matched both word and number; wordKnown tells a known word with a
    // wrong number from a word the table does not hold.
    return Refuse(wordKnown ? "number " + std::string(fields[1]) + " does not belong to " +
                                  std::string(fields[0])
                            : "unknown command word");
}

}  // namespace morvane
