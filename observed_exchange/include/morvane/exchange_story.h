// SPDX-License-Identifier: MIT
// One plain sentence on an exchange that went wrong: what happened, and why a library caller
// got what it got. Shown by watch, check-host, record and the timeline page alike. Pure logic.
#pragma once

#include <string>

#include "morvane/exchange_observer.h"

namespace morvane {

// The sentence for an exchange whose result is negative, or that the watch saw only in part,
// or whose files broke the exchange's order (a busy file before the command, a status the host
// removed itself); "" for a plain success.
std::string WhatHappened(const ObservedExchange& exchange);

}  // namespace morvane
