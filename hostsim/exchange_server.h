// The stand-in host's side of the file exchange: notices each new command file, holds the busy
// file while it works, and answers with a status file, all on one thread.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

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

class ExchangeServer {
public:
    ExchangeServer(std::string exchangeDir, FaultModes faults, HostModel& model, std::ostream& log);

    // Serves until SIGINT or SIGTERM (or after one command with `once`). Returns the process
    // exit status: 0, or 3 when another stand-in already serves the directory, 1 on a failure.
    int Run();

private:
    struct Answer {
        std::string status;   // the status file's text
        std::string summary;  // what the log line shows
    };

    bool Serve(const std::string& commandText);
    Answer Work(const std::string& commandText);
    bool Wait(std::chrono::milliseconds delay);  // false when asked to stop meanwhile
    void Log(const std::string& commandText, const std::string& summary);

    std::string dir_;
    FaultModes faults_;
    HostModel& model_;
    std::ostream& log_;
    int signalFd_ = -1;
    bool holdingBusy_ = false;
};

}  // namespace morvane::hostsim
