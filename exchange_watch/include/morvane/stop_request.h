// SPDX-License-Identifier: MIT
// Ctrl+C (SIGINT), SIGTERM and closing the console end a watch cleanly: the watch loop asks
// between its waits, which a request cuts short.
#pragma once

namespace morvane {

void CatchStopRequests();
bool StopRequested();

}  // namespace morvane
