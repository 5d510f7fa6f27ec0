// SPDX-License-Identifier: MIT
// The stand-in host on this machine's own disk and signals: one implementation per platform,
// each in its own folder beside this header.
#pragma once

#include <memory>
#include <string>

#include "host_platform.h"

namespace morvane::hostsim::os {

// The platform of the real host process. There is one per process: it owns its stop requests.
std::unique_ptr<HostPlatform> MakeDiskPlatform();

// Creates a directory and its missing parents, private to the user where the platform allows;
// `error` says why on failure.
bool MakePrivateDirectories(const std::string& dir, std::string& error);

// Opens the log for appending, once, without waiting for anything: a FIFO with no reader, a
// directory or a path that cannot be written is refused, with `error` saying why. In the
// foreground the log takes standard output's place at once; in the background it does once the
// stand-in serves. False when refused.
bool OpenLog(const std::string& path, bool background, std::string& error);

// The move into the background, where the platform's traits offer it: the stand-in goes on in a
// process of its own, in a session of its own, at the root directory with no descriptor but its
// own, and returns there the descriptor to signal once it serves. Until then its output goes to
// the caller's standard error, so that a reason for not serving is seen; from then on its output
// and errors go to the log OpenLog opened, or nowhere. The calling process never returns: once
// the stand-in serves it prints that process's ID on standard output and exits 0; when the
// stand-in ends first it exits with its status; when the ID cannot be told (a closed standard
// output) it stops the stand-in, says why and exits 1.
int ServeInBackground();

}  // namespace morvane::hostsim::os
