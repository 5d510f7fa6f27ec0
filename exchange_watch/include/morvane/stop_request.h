// SPDX-License-Identifier: MIT
// Stop requests for the watch of morvanectl and for the stand-in host: Ctrl+C (SIGINT),
// SIGTERM and a closed terminal (SIGHUP); on Windows Ctrl+C, Ctrl+Break and closing the
// console. A request cuts the current wait short (DirectoryWatch::Wait, WaitForStopRequest);
// the loop asks between its waits.
#pragma once

#include <string>

namespace morvane {

// False when requests cannot be caught.
bool CatchStopRequests();
bool StopRequested();
// Waits up to `ms` for a stop request; true when one has come.
bool WaitForStopRequest(int ms);

// For a process that must end within a second of a request whatever it is doing: if
// StopHandled() has not been called a second after the request, the file at `dropPath` is
// removed, when HoldingDropFile(true) says it is held, and the process exits with status 0.
bool SetStopDeadline(const std::string& dropPath);
void HoldingDropFile(bool held);
// The process has stopped on its own and ends with `exitStatus`: no overdue exit. On Windows, a
// request's handler runs on a thread of the system's, which returns a status of its own when
// the handler does; a process that ends while that thread still runs may end with the thread's
// status instead (Wine then exits 1). So while a request is being handled this does not return:
// it flushes the standard streams and the handler's thread ends the process with `exitStatus`.
void StopHandled(int exitStatus);

}  // namespace morvane
