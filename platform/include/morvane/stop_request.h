// SPDX-License-Identifier: MIT
// Stop requests for the watch of morvanectl and for the stand-in host: Ctrl+C (SIGINT),
// SIGTERM and a closed terminal (SIGHUP); on Windows Ctrl+C, Ctrl+Break and closing the
// console. A request cuts the current wait short (DirectoryChanges::Wait, WaitForStopRequest);
// the loop asks between its waits.
#pragma once

#include <string>

namespace morvane {

// The requests as a help text names them ("SIGINT, SIGTERM or SIGHUP", "Ctrl+C or Ctrl+Break").
const char* StopRequestNames() noexcept;

// False when requests cannot be caught.
bool CatchStopRequests();
bool StopRequested();
// Waits up to `ms` for a stop request; true when one has come.
bool WaitForStopRequest(int ms);

// For a process that has nothing to finish but the file it writes (compare's page): a request
// removes the file named by WritingFile, if one is, and ends the process at once, as the request
// would have without this (on Linux by the signal itself; on Windows with the status of a
// Ctrl+C). Instead of CatchStopRequests.
bool EndAtStopRequests();
// The file being written now, removed by a request that ends the process; "" for none.
void WritingFile(const std::string& path);

// For a process that must end within a second of a request whatever it is doing: if
// StopHandled() has not been called a second after the request, the file at `dropPath` is
// removed, when HoldingDropFile(true) says it is held, and the process exits with status 0.
bool SetStopDeadline(const std::string& dropPath);
void HoldingDropFile(bool held);
// The process has stopped on its own: no overdue exit. (On Windows a request's handler runs on
// a thread of the system's, which would end the process with a status of its own if it were
// returned to after the process's own exit began, as Wine's ends it with 1: the handler never
// returns to it, and the process's exit ends it.)
void StopHandled();

}  // namespace morvane
