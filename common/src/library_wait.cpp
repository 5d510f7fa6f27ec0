// SPDX-License-Identifier: MIT
#include "morvane/library_wait.h"

#include <cstdio>
#include <iterator>

#include "morvane/constants.h"

namespace morvane {

// Puts the library's look limit and wait time into words for messages, straight from the
// constants, so that the texts follow when these change.
std::string LookLimitText() {
    static constexpr const char* kWords[] = {"no",   "one",    "two",   "three", "four",
                                             "five", "six",    "seven", "eight", "nine",
                                             "ten",  "eleven", "twelve"};
    // The range test guards the array index: 0 to 12 are spelled out, and any other value is
    // written in digits.
    const std::string count = kLookLimit >= 0 && kLookLimit < static_cast<int>(std::size(kWords))
                                  ? kWords[kLookLimit]
                                  : std::to_string(kLookLimit);
    return count + (kLookLimit == 1 ? " look" : " looks");
}

std::string LibraryWaitText() {
    char text[32];
    // %g drops trailing zeros, so 2000 ms would read "2 s" and 1500 ms "1.5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(kLibraryWaitMs) / 1000);
    return text;
}

}  // namespace morvane
