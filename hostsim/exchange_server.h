// The stand-in host's side of the file exchange: notices each new command file, holds the busy
// file while it works, and answers with a status file, all on one thread.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

#include "file_store.h"
#include "host_model.h"

namespace morvane::hostsim {

// Ways to misbehave on purpose, so that clients can test how they cope.
struct FaultModes {
    std::chrono::milliseconds busyBeforeAnswer{0};  // hold the busy file this long first
    bool neverAnswer = false;                       // read commands, answer nothing
    bool busyForever = false;                       // take the busy file and never answer
    int lingerLooks = 0;            // keep the busy file this many looks after writing the status
    std::optional<int> forcedCode;  // answer this code instead of executing
    std::optional<std::string> rawStatus;  // write this text as the status file, verbatim
    bool once = false;                     // exit after the first command
};

// Exit statuses of Run.
inline constexpr int kExitStopped = 0;         // stopped by a signal, or after --once
inline constexpr int kExitFailure = 1;         // the directory cannot be served
inline constexpr int kExitAlreadyServed = 3;   // another stand-in serves the directory
inline constexpr int kExitDirectoryLost = 4;   // the directory was removed or moved away

class ExchangeServer {
public:
    ExchangeServer(std::string exchangeDir, FaultModes faults, HostModel& model, FileStore& files,
                   std::ostream& log);

    // Serves until SIGINT or SIGTERM (or after one command with `once`); returns an exit status.
    // Once it truly serves, it writes "ready" and a line end to `readyFd` and closes it (unless
    // `readyFd` is negative), so that a tool that starts it never has to guess.
    int Run(int readyFd);

private:
    struct Answer {
        std::string status;   // the status file's text
        std::string reply;    // the reply file's text, if any
        std::string summary;  // what the log line shows
    };

    // A command text, or nothing for one too long to be any command the library sends.
    bool Serve(const std::optional<std::string>& commandText);
    Answer Work(const std::optional<std::string>& commandText);
    bool WriteStatus(const Answer& answer);
    bool Wait(std::chrono::milliseconds delay);  // false when asked to stop meanwhile
    void Log(const std::string& commandText, const std::string& summary);

    std::string dir_;
    FaultModes faults_;
    HostModel& model_;
    FileStore& files_;
    std::ostream& log_;
    bool holdingBusy_ = false;
};

}  // namespace morvane::hostsim
