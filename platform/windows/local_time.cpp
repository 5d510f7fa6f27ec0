// SPDX-License-Identifier: MIT
#include "morvane/local_time.h"

#include <windows.h>

#include <cstdio>

namespace morvane {

// Gives the machine's local time of day as zero-padded text with milliseconds, such as
// 09:05:07.042.
std::string LocalTimeOfDay() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
    return text;
}

}  // namespace morvane
