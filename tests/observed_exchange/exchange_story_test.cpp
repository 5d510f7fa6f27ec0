// SPDX-License-Identifier: MIT
// The sentence on each kind of outcome, from exchanges made by hand.
#include "morvane/exchange_story.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "param_name.h"

namespace {

using morvane::ObservedExchange;
using Ms = std::optional<long long>;

// Checks the sentence WhatHappened gives for a table of outcomes. Exchange sets the times at which
// the files came and went and concludes a result from them; Seen and With then alter a copy where
// a row needs a shorter watch or a flag. The finished exchanges go as parameters to a single test,
// which compares the text. The conclusion rests on the fields, so every change to a field has to
// come before the last ConcludeMade.
struct StoryCase {
    const char* name;
    // GoogleTest finds this friend by argument-dependent lookup; without it a failing case would
    // be shown as the raw bytes of the struct.
    friend void PrintTo(const StoryCase& c, std::ostream* out) { *out << c.name; }
    ObservedExchange exchange;
    // Empty where the exchange needs no explaining, as in PlainSuccess.
    const char* sentence;
};

// An exchange whose command came at 0, its result concluded as the observer concludes it.
ObservedExchange Exchange(Ms busy, Ms busyGone, Ms status, const std::string& line,
                          Ms statusGone = std::nullopt, Ms commandGone = std::nullopt) {
    ObservedExchange e;
    e.command = "FileLoad,004,C:\\mva\\Scripts\\testload.lst";
    // Times are milliseconds after the command, and an unset one means the event was not seen.
    e.busyMs = busy;
    e.busyGoneMs = busyGone;
    e.statusMs = status;
    e.statusLine = line;
    e.statusGoneMs = statusGone;
    // A row that gives one removal time has both files go together, as with 402 in PlainSuccess. A
    // row where the command outlives the status passes both, such as 250 and 1002 in
    // StatusRemovedByTheHost.
    e.commandGoneMs = commandGone ? commandGone : statusGone;
    e.seenUntilMs = 5000;
    // Comes after the fields are set, since the result is worked out from them.
    morvane::ConcludeMade(e);
    return e;
}

// Leaves the earlier conclusion as it was, made for a watch of 5000 ms, so a caller has to
// conclude again; the table does this by wrapping the call in With.
ObservedExchange Seen(ObservedExchange e, long long untilMs) {
    e.seenUntilMs = untilMs;
    return e;
}

// Exchange has already concluded without these flags, so the copy is concluded once more after
// they are set.
ObservedExchange With(ObservedExchange e, bool incomplete, bool busyBefore) {
    e.incomplete = incomplete;
    e.busyBeforeCommand = busyBefore;
    morvane::ConcludeMade(e);
    return e;
}

class Story : public ::testing::TestWithParam<StoryCase> {};

TEST_P(Story, SaysWhatHappenedAndWhy) {
    EXPECT_EQ(morvane::WhatHappened(GetParam().exchange), GetParam().sentence);
}

// Looks come 200 ms apart, which is why a status standing from 250 to 350 falls between those at
// 200 and 400. The two long lingers lie on either side of the 2000 ms limit: busy gone at 2620
// after a status at 20 is 2600 ms and ends in -6, while 2050 after 100 is 1950 ms and needs no
// sentence.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, Story,
    ::testing::Values(
        StoryCase{"NoAnswerAtAll", Exchange({}, {}, {}, ""),
                  "No busy or status file within ten looks (2000 ms): the library gave up with "
                  "-4 at +2000 ms."},
        StoryCase{"StatusTooLate", Exchange({}, {}, 2150, "4", 2160),
                  "No busy or status file within ten looks (2000 ms): the library gave up with "
                  "-4 at +2000 ms. The host wrote its status at +2150 ms, 150 ms after the "
                  "library gave up."},
        StoryCase{"BusyWentWithoutAStatus", Exchange(20, 500, {}, ""),
                  "The busy file went at +500 ms with no status, and none came within ten looks "
                  "(2000 ms) after the last look that saw it: the library gave up with -4 at "
                  "+2200 ms."},
        StoryCase{"StatusBetweenTwoLooks", Exchange({}, {}, 250, "0", 350, 5000),
                  "The status stood from +250 ms to +350 ms, between two of the library's "
                  "looks, which never saw it: the library gave up with -4 at +2000 ms."},
        StoryCase{"NoNumber", Exchange({}, {}, 30, "OK", 403),
                  "The status's first line \"OK\" has no number in its first 127 characters: "
                  "-4."},
        StoryCase{"BusyAtTheStart", With(Exchange(0, 300, 200, "0", 402), false, true),
                  "The busy file already stood when the command was written: the library "
                  "refuses a call with -6 at once, before it writes its command, so this one "
                  "came from another kind of client."},
        StoryCase{"LingeringBusy", Exchange(10, 2620, 20, "0", 2700),
                  "The busy file stayed 2600 ms after the status: ten looks (2000 ms) after the "
                  "status the library gave up with -6."},
        StoryCase{"StatusRemovedByTheHost", Exchange(10, 900, 150, "0", 250, 1002),
                  "The host removed its own status at +250 ms, 100 ms after writing it: the "
                  "library, waiting for the busy file to go, found no status to read and gave "
                  "up with -4."},
        StoryCase{"SeenInPart", With(Exchange({}, {}, {}, ""), true, false),
                  "Seen only in part: the watch fell behind, so files may have come and gone "
                  "unseen; the result -4 is what the files it saw give."},
        StoryCase{"SeenInPartWhileUnderWay", With(Seen(Exchange({}, {}, {}, ""), 600), true, false),
                  "Seen only in part: the watch fell behind, so files may have come and gone "
                  "unseen; what the call got cannot be told."},
        StoryCase{"TheHostsOwnFailure", Exchange({}, {}, 20, "-2", 402),
                  "The host answered -2 (QOR_MORVANE_ACTION_NOT_ALLOWED) at +20 ms: the host "
                  "does not allow this now."},
        StoryCase{"PlainSuccess", Exchange(5, 190, 180, "4", 402), ""},
        // The library removes the status, then the command: a watch may look in between.
        StoryCase{"TheLibrarysOwnRemoval", Exchange(5, 190, 180, "4", 402, 405), ""},
        // However long the busy file lingered, the library's removal is its own.
        StoryCase{"TheLibrarysOwnRemovalAfterALongLinger", Exchange(5, 2050, 100, "0", 2202, 2203),
                  ""},
        StoryCase{"NoNumberAndTheLibrarysRemoval", Exchange({}, {}, 30, "garbage", 403, 404),
                  "The status's first line \"garbage\" has no number in its first 127 "
                  "characters: -4."}),
    morvane::test::ByName());

}  // namespace
