// SPDX-License-Identifier: MIT
#include "morvane/exchange_story.h"

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/constants.h"
#include "morvane/exchange_text.h"
#include "morvane/leading_decimal.h"

namespace morvane {

namespace {

std::string At(long long ms, long long since) {
    return "+" + std::to_string(ms - since) + " ms";
}

std::string Code(int code) {
    const char* name = QorSLIMbusMVResultName(code);
    return std::to_string(code) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

const std::string kLooks = "ten looks (" + std::to_string(kLibraryWaitMs) + " ms)";

// Why there was no result to read; empty when there was one.
std::string WhyNoResult(const ObservedExchange& e) {
    if (!e.statusMs) {
        if (e.busyMs && e.busyGoneMs) {
            return "The busy file went at " + At(*e.busyGoneMs, e.commandMs) +
                   " with no status, and none came within " + kLooks +
                   " after it: the library gave up with -4.";
        }
        if (e.busyMs) {
            return "The busy file stood from " + At(*e.busyMs, e.commandMs) +
                   " with no status until the watch ended: the library waits while it stands.";
        }
        return "No busy or status file within " + kLooks + ": the library gave up with -4.";
    }
    if (e.StatusTooLate()) {
        return "No busy or status file within " + kLooks + ": the library gave up with -4. " +
               "The host wrote its status at " + At(*e.statusMs, e.commandMs) + ".";
    }
    return {};
}

}  // namespace

std::string WhatHappened(const ObservedExchange& e) {
    if (e.incomplete) {
        return "Seen only in part: the watch fell behind, so files may have come and gone "
               "unseen; the result " +
               std::to_string(e.callerResult) + " is what the files it saw give.";
    }
    std::string story;
    if (e.busyBeforeCommand) {
        story =
            "The busy file already stood when the command was written: the library refuses "
            "a call with -6 at once, before it writes its command, so this one came from "
            "another kind of client. ";
    }
    if (const std::string none = WhyNoResult(e); !none.empty()) {
        return story + none;
    }
    const long long status = *e.statusMs;
    const int result = e.callerResult;
    if (result == QOR_MORVANE_COMMAND_BUSY && e.busyMs && *e.busyMs <= status) {
        const std::string stayed =
            e.busyGoneMs
                ? "stayed " + std::to_string(*e.busyGoneMs - status) + " ms after the status"
                : "was still there " + std::to_string(e.seenUntilMs - status) +
                      " ms after the status, when the watch last looked";
        return story + "The busy file " + stayed + ": " + kLooks +
               " after the status the library gave up with -6.";
    }
    if (result == QOR_MORVANE_FILE_READ_ERROR && !HasLeadingDecimal(e.statusLine)) {
        return story + "The status's first line \"" + Shown(e.statusLine) +
               "\" has no number in its first " + std::to_string(kStatusLineChars) +
               " characters: -4.";
    }
    // The library removes the status and then the command at once: a status gone while the
    // command stayed on for longer than a watch's gap between two looks went by the host's hand.
    const bool hostRemovedStatus =
        e.statusGoneMs &&
        (e.commandGoneMs ? *e.commandGoneMs : e.seenUntilMs) - *e.statusGoneMs > kWatchGapLimitMs;
    if (hostRemovedStatus) {
        return story + "The host removed its own status at " + At(*e.statusGoneMs, e.commandMs) +
               ", " + std::to_string(*e.statusGoneMs - status) +
               " ms after writing it: a library still waiting for the busy file to go finds no "
               "status to read and gives up with -4.";
    }
    if (result < 0) {
        return story + "The host answered " + Code(result) + " at " + At(status, e.commandMs) +
               ": " + QorSLIMbusMVResultText(result) + ".";
    }
    if (!story.empty()) {
        story.pop_back();
    }
    return story;
}

}  // namespace morvane
