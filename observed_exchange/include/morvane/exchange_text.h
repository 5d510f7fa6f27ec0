// SPDX-License-Identifier: MIT
// How morvanectl tells of an exchange it watched: a few lines of text (its JSON line is
// exchange_json.h), the
// result a library caller gets, and the line the test program would show for it, from what the
// observer concluded of the exchange when it ended. Pure logic.
#pragma once

#include <string>
#include <vector>

#include "morvane/exchange_observer.h"

namespace morvane {

// The exchange's text, beginning with `clock` (when its command was written) and the command.
std::string ExchangeLines(const ObservedExchange& exchange, const std::string& clock);
// The line TestMorvaneDll shows for this command and result, or "" for a command text that the
// test program never sends, or a result the caller may not have got (one still under way, or
// one of several that what was seen allows).
std::string TestProgramLine(const ObservedExchange& exchange);
// A command text shown within quotes, as its bytes say (visible_text.h), cut at 200 bytes.
std::string Shown(const std::string& text);

// What the -v trace tells of the command file between two looks of the watch, given whether
// the write under way has been told: its text once it is there (a look may come between the
// file's creation and its write), and its removal.
std::vector<std::string> CommandFileNotes(const FileView& had, const FileView& now, bool& told);

}  // namespace morvane
