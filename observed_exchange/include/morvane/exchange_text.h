// SPDX-License-Identifier: MIT
// How morvanectl tells of an exchange it watched: a few lines of text or one JSON object, the
// result a library caller gets, and the line the test program would show for it, from what the
// observer concluded of the exchange when it ended. Pure logic.
#pragma once

#include <string>

#include "morvane/exchange_observer.h"

namespace morvane {

// The exchange's text, beginning with `clock` (when its command was written) and the command.
std::string ExchangeLines(const ObservedExchange& exchange, const std::string& clock);
// One JSON object, on one line.
std::string ExchangeJson(const ObservedExchange& exchange, const std::string& clock);
// The line TestMorvaneDll shows for this command and result, or "" for a command text that the
// test program never sends.
std::string TestProgramLine(const ObservedExchange& exchange);
// A command text shown within quotes: control characters escaped, cut at 200 characters.
std::string Shown(const std::string& text);

}  // namespace morvane
