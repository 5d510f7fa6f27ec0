// SPDX-License-Identifier: MIT
// The tests' one polling wait: for an event that shows only in a file, a process or a log, the
// condition is looked at until it holds or a generous budget runs out. A loaded machine makes a
// test slower, never failing; a test never sleeps a fixed time after it.
#pragma once

#include <chrono>
#include <thread>

namespace morvane::test {

// How long an event a test has set off may take: long, since a suite run side by side on a
// loaded machine can hold a process for seconds.
inline constexpr std::chrono::milliseconds kEventBudget{30000};

// Looks at `holds` every few milliseconds until it is true (true) or `budget` has passed
// (false, after one last look).
template <class Condition>
bool WaitFor(Condition&& holds, std::chrono::milliseconds budget = kEventBudget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return holds();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace morvane::test
