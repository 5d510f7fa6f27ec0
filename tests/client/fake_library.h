// SPDX-License-Identifier: MIT
// A library stand-in for the function table: records each call and answers a set code. It also
// notes what the display showed at the moment of the call.
#pragma once

#include <string>
#include <vector>

#include "library_functions.h"

namespace morvane::test {

struct FakeCall {
    std::string function;
    std::string path;
    int address = 0;
    std::string shownDuringCall;
};

struct FakeLibrary {
    static std::vector<FakeCall> calls;
    static int answer;
    static std::string (*currentlyShown)();  // what the front end shows right now

    static const LibraryFunctions& Table();
    static void Reset(int code = 0) {
        calls.clear();
        answer = code;
        currentlyShown = nullptr;
    }
};

}  // namespace morvane::test
