// What the stand-in host needs from its platform to serve a directory: one host per directory,
// word of each finished command file and of control input, stop requests, the busy file, and
// the clock of its log. One implementation per platform; the server and the model are shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace morvane::hostsim::os {

// Keeps a second stand-in host off a directory this one serves, for as long as it lives. It
// leaves nothing in the directory and goes with the process however it ends.
class DirectoryClaim {
public:
    enum class Result { Claimed, AlreadyServed, Failed };

    DirectoryClaim() = default;
    ~DirectoryClaim();
    DirectoryClaim(const DirectoryClaim&) = delete;
    DirectoryClaim& operator=(const DirectoryClaim&) = delete;

    // `error` says why on Failed.
    Result Claim(const std::string& dir, std::string& error);

private:
    std::intptr_t handle_ = -1;
};

// Stop requests: SIGINT and SIGTERM, or Ctrl+C, Ctrl+Break and closing the console. A request
// ends the host within a second whatever it is doing: if it has not stopped by then, the busy
// file (when held) is dropped and the process exits with status 0.
bool InstallStopRequests(const std::string& busyPath);
// Waits up to `wait` for a stop request; true when one came.
bool StopRequested(std::chrono::milliseconds wait);
// Tells the overdue stop whether the busy file is held.
void SetHoldingBusy(bool holding);
// The host has stopped on its own: no overdue exit.
void StopHandled();

// What the command watch saw.
enum class WatchEvent {
    CommandWritten,  // a command file was written and closed
    Control,         // control input: `text` holds the bytes read, a bounded portion
    ControlRenewed,  // the control channel was removed or replaced and is made again: `text`
    Stop,            // a stop request
    DirectoryLost,   // the exchange directory was removed or moved
    Failed,          // the watch itself failed: `text` says why
};

// Waits for the next event at the exchange directory and on the control channel: a FIFO on
// POSIX systems, a file that lines are appended to on Windows. Every completed write of the
// command file is reported once.
class CommandWatch {
public:
    CommandWatch();
    ~CommandWatch();
    CommandWatch(const CommandWatch&) = delete;
    CommandWatch& operator=(const CommandWatch&) = delete;

    // `controlPath` may be empty. False, with `error` set, when the watch cannot start.
    bool Open(const std::string& dir, const std::string& controlPath, std::string& error);
    WatchEvent Next(std::string& text);

    struct State;  // the platform's own

private:
    std::unique_ptr<State> state_;
};

// Creates the busy file, without following a link; true when a regular file is held.
bool TakeBusyFile(const std::string& path);
// Removes a file if it is there; false when something is left.
bool RemoveFile(const std::string& path);
bool FileExists(const std::string& path);

// Creates a directory and its missing parents, private to the user where the platform allows;
// `error` says why on failure.
bool MakePrivateDirectories(const std::string& dir, std::string& error);

// Writes "ready" and a line end to an open file descriptor and closes it.
void SignalReady(int fd);

// The local time of day as HH:MM:SS.mmm.
std::string LocalClock();

}  // namespace morvane::hostsim::os
