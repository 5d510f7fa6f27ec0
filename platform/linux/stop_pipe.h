// SPDX-License-Identifier: MIT
// The read end of the pipe a stop request writes to, for the waits that a request cuts short;
// -1 before CatchStopRequests.
#pragma once

namespace morvane {

int StopRequestFd();

}  // namespace morvane
