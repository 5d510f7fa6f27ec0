// SPDX-License-Identifier: MIT
// A program that serves going into the background, and the log its output goes to.
#pragma once

#include <string>

namespace morvane {

// Whether a program here can go on in the background (ServeInBackground).
bool ServesInBackground() noexcept;

// Opens the log for appending, once, without waiting for anything: a FIFO with no reader, a
// directory or a path that cannot be written is refused, with `error` saying why. In the
// foreground the log takes standard output's place at once; in the background it does once the
// program serves (SignalServing). False when refused.
bool OpenLog(const std::string& path, bool background, std::string& error);

// The move into the background, where ServesInBackground: the program goes on in a process of
// its own, in a session of its own, at the root directory with no descriptor but its own, and
// returns there the descriptor to signal once it serves. Until then its output goes to the
// caller's standard error, so that a reason for not serving is seen; from then on its output
// and errors go to the log OpenLog opened, or nowhere. The calling process never returns: once
// the program serves it prints that process's ID on standard output and exits 0; when the
// program ends first it exits with its status; when the ID cannot be told (a closed standard
// output) it stops the program, says why (prefixed with `program`) and exits with
// `failureStatus`, as it does when no process can be made. -1 where there is no background.
int ServeInBackground(const char* program, int failureStatus);

// Writes "ready" and a line end to `fd` and closes it; in the background, first moves the
// output to the log.
void SignalServing(int fd);

}  // namespace morvane
