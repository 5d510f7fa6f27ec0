// SPDX-License-Identifier: MIT
// Everything the stand-in host's server needs from the world it serves: the directory claim,
// word of each command written, of control input and of stop requests, the busy file, the
// exchange files, and the clock. The disk platform (disk_platform.cpp) implements it once over
// the platform layer; tests give the server one held in memory, with a clock they move by hand.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "file_store.h"

namespace morvane::hostsim {

enum class ClaimResult { Claimed, AlreadyServed, Failed };

// What the watch saw.
enum class WatchEvent {
    CommandWritten,  // a command file was written and closed
    Control,         // control input: `text` holds the bytes read, a bounded portion
    ControlRenewed,  // the control channel was removed or replaced and is made again: `text`
    Stop,            // a stop request
    DirectoryLost,   // the exchange directory was removed or moved
    Failed,          // the watch itself failed: `text` says why
};

// What differs by platform in what the stand-in offers and says.
struct PlatformTraits {
    // Windows paths in commands are mapped into a tree of drives, and --drive-root is offered;
    // where they are this machine's own paths, false.
    bool mapsDrivePaths;
    bool servesInBackground;  // --background is offered
    // The parts of --help that differ: how paths in commands are taken, what stops the host,
    // what the control channel is.
    const char* pathsHelp;
    const char* stopRequestsHelp;
    const char* controlHelp;
};

class HostPlatform {
public:
    virtual ~HostPlatform() = default;

    virtual const PlatformTraits& Traits() const = 0;
    // The tree of drives for `exchangeDir` when none is given; "" when there is none to take.
    virtual std::string DefaultDriveRoot(const std::string& exchangeDir) const = 0;

    // The exchange files and every file a command names: bounded reads, whole writes.
    virtual FileStore& Files() = 0;

    // Keeps a second stand-in host off `dir` for as long as this platform lives; `error` says
    // why on Failed. The claim leaves nothing in the directory.
    virtual ClaimResult ClaimDirectory(const std::string& dir, std::string& error) = 0;

    // From now on a stop request (SIGINT, SIGTERM; Ctrl+C, Ctrl+Break, closing the console)
    // ends the host within a second whatever it is doing: if the host has not stopped by then,
    // the busy file at `busyPath`, when held, is dropped and the process exits with status 0.
    virtual bool InstallStopRequests(const std::string& busyPath) = 0;
    // The host has stopped on its own: no overdue exit.
    virtual void StopHandled() = 0;
    // Waits up to `wait` for a stop request; true when one came.
    virtual bool StopRequested(std::chrono::milliseconds wait) = 0;

    // Starts watching `dir` (ending in a separator) and the control channel at `controlPath`
    // ("" for none); false, with `error` set, when the watch cannot start.
    virtual bool StartWatch(const std::string& dir, const std::string& controlPath,
                            std::string& error) = 0;
    // Waits for the next event. Every completed write of the command file is reported.
    virtual WatchEvent NextEvent(std::string& text) = 0;

    // Creates the busy file without following a link; true when a regular file is held. Until
    // it is dropped, an overdue stop removes it.
    virtual bool TakeBusyFile(const std::string& path) = 0;
    virtual void DropBusyFile(const std::string& path) = 0;

    virtual bool Exists(const std::string& path) = 0;
    // How long ago the file at `path` was last written, by the system's clock; nothing when it
    // is not there.
    virtual std::optional<std::chrono::milliseconds> Age(const std::string& path) = 0;
    // Removes a file if it is there; false when something is left.
    virtual bool Remove(const std::string& path) = 0;

    // Writes "ready" and a line end to an open file descriptor and closes it.
    virtual void SignalReady(int fd) = 0;

    virtual std::chrono::steady_clock::time_point Now() = 0;
    // The local time of day as HH:MM:SS.mmm, for the log.
    virtual std::string LocalClock() = 0;
};

}  // namespace morvane::hostsim
