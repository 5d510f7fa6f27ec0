// SPDX-License-Identifier: MIT
#include "morvane/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace morvane {

// Formats the current local time as hours, minutes, seconds and milliseconds, taking all of them
// from one clock reading so that the parts agree.
std::string LocalTimeOfDay() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    char withMillis[40];
    // Padded to three digits: 83 ms after 09:05:07 gives "09:05:07.083".
    std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis.count()));
    return withMillis;
}

}  // namespace morvane
