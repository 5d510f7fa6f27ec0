// SPDX-License-Identifier: MIT
#include "morvane/exchange_story.h"

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/constants.h"
#include "morvane/exchange_text.h"
#include "morvane/leading_decimal.h"
#include "morvane/library_wait.h"

namespace morvane {

namespace {

// Offsets count from the since argument, normally the command's write: 1250 against 1000 gives
// "+250 ms". The plus sign is fixed text, so a time earlier than since would read "+-5 ms".
std::string At(long long ms, long long since) {
    return "+" + std::to_string(ms - since) + " ms";
}

// A code without a name comes out as the bare number, since the lookup may return null.
std::string Code(int code) {
    const char* name = QorSLIMbusMVResultName(code);
    return std::to_string(code) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

// Built during static initialisation, so no other file's static initialiser may call WhatHappened:
// this string might not be constructed yet.
const std::string kLooks = LookLimitText() + " (" + std::to_string(kLibraryWaitMs) + " ms)";

// Why there was no result to read; empty when there was one.
std::string WhyNoResult(const ObservedExchange& e) {
    const LibraryRun& run = e.library;
    if (run.ending == LibraryEnding::Unfinished) {
        // A busy file that never went explains the wait by itself, so it is tested before the
        // general sentence.
        if (e.busyMs && !e.busyGoneMs) {
            return "The busy file stood from " + At(*e.busyMs, e.commandMs) +
                   " with no status until the watch ended: the library waits while it stands.";
        }
        return "The watch ended at " + At(e.seenUntilMs, e.commandMs) +
               " while the library still waited for the status.";
    }
    // Any ending but Unfinished and NoStatus leaves with an empty string, which Told takes as the
    // sign to explain the result itself.
    if (run.ending != LibraryEnding::NoStatus) {
        return {};
    }
    const std::string gaveUp = "the library gave up with -4 at " + At(run.endMs, e.commandMs);
    std::string story;
    // Only what happened by run.endMs can explain the giving up. A busy file that went later falls
    // through to the cases below.
    if (e.busyMs && e.busyGoneMs && *e.busyGoneMs <= run.endMs) {
        story = "The busy file went at " + At(*e.busyGoneMs, e.commandMs) +
                " with no status, and none came within " + kLooks +
                " after the last look that saw it: " + gaveUp + ".";
    } else if (e.statusMs && *e.statusMs <= run.endMs) {
        story = "The status stood from " + At(*e.statusMs, e.commandMs) + " to " +
                (e.statusGoneMs ? At(*e.statusGoneMs, e.commandMs) : std::string("?")) +
                ", between two of the library's looks, which never saw it: " + gaveUp + ".";
    } else {
        story = "No busy or status file within " + kLooks + ": " + gaveUp + ".";
    }
    // Added to whichever cause was chosen above. With the run ended at 3000 and the status first
    // seen at 3400, it tells of 400 ms.
    if (e.StatusAfterGivingUp()) {
        story += " The host wrote its status at " + At(*e.statusMs, e.commandMs) + ", " +
                 std::to_string(*e.statusMs - run.endMs) + " ms after the library gave up.";
    }
    return story;
}

}  // namespace

namespace {

// The sentence for one certain result.
std::string Told(const ObservedExchange& e) {
    // Tested before all else, because the sentences below argue from file times that a watch with
    // gaps may have wrong.
    if (e.incomplete) {
        const std::string inPart =
            "Seen only in part: the watch fell behind, so files may have come and gone unseen; ";
        if (!e.Finished()) {
            return inPart + "what the call got cannot be told.";
        }
        return inPart + "the result " + std::to_string(e.callerResult) +
               " is what the files it saw give.";
    }
    std::string story;
    // A prefix, not an answer: it goes in front of whichever sentence follows, and its trailing
    // space separates the two.
    if (e.busyBeforeCommand) {
        story =
            "The busy file already stood when the command was written: the library refuses "
            "a call with -6 at once, before it writes its command, so this one came from "
            "another kind of client. ";
    }
    if (const std::string none = WhyNoResult(e); !none.empty()) {
        return story + none;
    }
    const LibraryRun& run = e.library;
    const int result = e.callerResult;
    if (run.ending == LibraryEnding::BusyStayed && e.statusMs) {
        const long long status = *e.statusMs;
        // With the status at 1500 and the busy file gone at 4500 this says 3000 ms. If it was
        // never seen to go, seenUntilMs gives the least time it stayed.
        const std::string stayed =
            e.busyGoneMs
                ? "stayed " + std::to_string(*e.busyGoneMs - status) + " ms after the status"
                : "was still there " + std::to_string(e.seenUntilMs - status) +
                      " ms after the status, when the watch last looked";
        return story + "The busy file " + stayed + ": " + kLooks +
               " after the status the library gave up with -6.";
    }
    // Must come before the line is used: run.lineRead is dereferenced below without another test.
    if (!run.lineRead) {
        // The library saw the status and waited for the busy file to go; then it was gone.
        const std::string gone =
            e.statusGoneMs
                ? "at " + At(*e.statusGoneMs, e.commandMs) +
                      (e.statusMs ? ", " + std::to_string(*e.statusGoneMs - *e.statusMs) +
                                        " ms after writing it"
                                  : std::string())
                : std::string("before the library read it");
        return story + "The host removed its own status " + gone +
               ": the library, waiting for the busy file to go, found no status to read and "
               "gave up with -4.";
    }
    const std::string line = FirstLineOf(*run.lineRead);
    // The same code can arise in two ways. A status line that itself says -4 has a number, so it
    // passes on to the host's answer below; only a line without one is told here.
    if (result == QOR_MORVANE_FILE_READ_ERROR && !HasLeadingDecimal(line)) {
        return story + "The status's first line \"" + Shown(line) +
               "\" has no number in its first " + std::to_string(kStatusLineChars) +
               " characters: -4.";
    }
    // The run's end stands in when the watch itself never recorded a status.
    const long long status = e.statusMs.value_or(run.endMs);
    if (result < 0) {
        return story + "The host answered " + Code(result) + " at " + At(status, e.commandMs) +
               ": " + QorSLIMbusMVResultText(result) + ".";
    }
    // A result of zero or more needs no sentence. What remains is empty or the busy prefix alone,
    // whose joining space is dropped.
    if (!story.empty()) {
        story.pop_back();
    }
    return story;
}

}  // namespace

std::string WhatHappened(const ObservedExchange& e) {
    const std::string told = Told(e);
    // An uncertain exchange with no stated reason also ends here, as the text below would have
    // nothing to put after its colon.
    if (e.Certain() || e.library.uncertainty.empty()) {
        return told;  // certain, or seen in part, which its sentence says
    }
    // ResultsText joins the possible results, as in "0 or -4". Told still describes the single run
    // kept in e.library, so its sentence follows as detail and is left out when empty.
    return "The caller got " + e.ResultsText() + ": " + e.library.uncertainty + "." +
           (told.empty() ? "" : " " + told);
}

}  // namespace morvane
