// SPDX-License-Identifier: MIT
// The stand-in host's side of the file exchange: notices each new command file, holds the busy
// file while it works, and answers with a status file, all on one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "host_model.h"
#include "host_platform.h"
#include "morvane/scenario.h"

namespace morvane::hostsim {

// How the stand-in host runs: the scenario that shapes its answers (the fault options are
// one-rule scenarios), and what it does besides.
struct ServeOptions {
    Scenario scenario;
    // A command that no rule takes is refused with kStrictRefusal, logged with the rule it came
    // nearest to, and makes Run end with kExitStrictMisses; the rules never used are told then.
    bool strict = false;
    bool once = false;                   // exit after the first command
    std::string controlPath;             // a FIFO beside the directory that adds rules; "" for none
    bool jsonLog = false;                // one JSON object per line instead of text
    int readyFd = -1;                    // gets "ready" and a line end once serving
    bool clearExchangeFiles = false;     // removes what an earlier session left, once claimed
    std::ostream* lossReport = nullptr;  // told once when a log line is lost
};

// Exit statuses of Run.
inline constexpr int kExitStopped = 0;        // stopped by a signal, or after --once
inline constexpr int kExitFailure = 1;        // the directory cannot be served
inline constexpr int kExitAlreadyServed = 3;  // another stand-in serves the directory
inline constexpr int kExitDirectoryLost = 4;  // the directory was removed or moved away
inline constexpr int kExitStrictMisses = 5;   // a strict replay refused a command

// What a strict replay answers a command that no rule takes: a result every caller takes for an
// error, with the reason as the status's message.
inline constexpr int kStrictRefusal = -2;
// How each log line of a strict replay's own begins, its refusals' messages included.
inline constexpr const char* kStrictReplayWords = "strict replay: ";
// How many of the rules never used a strict replay names at its end.
inline constexpr std::size_t kUnusedRulesTold = 20;

class ExchangeServer {
public:
    ExchangeServer(std::string exchangeDir, ServeOptions options, HostModel& model,
                   HostPlatform& platform, std::ostream& log);

    // Serves until a stop request (or after one command with `once`); returns an exit status. Once
    // it truly serves, it writes "ready" and a line end to the ready descriptor and closes it, so
    // that a tool that starts it never has to guess.
    int Run();

private:
    struct Answer {
        std::string status;       // the status file's text
        std::string reply;        // the reply file's text, if any
        std::optional<int> code;  // the result, when the status carries one of ours
        std::string message;      // what the log shows
    };

    // Reads the command file just written and answers it; false to stop serving.
    bool ServeCommandFile();
    // A command text, or nothing for one too long to be any command the library sends.
    bool Serve(const std::optional<std::string>& commandText);
    // A rule with busy periods: the busy file over each, the status at the rule's delay.
    bool ServeOverBusyPeriods(const std::optional<std::string>& commandText,
                              const std::optional<Rule>& rule, const std::string& shown,
                              std::chrono::steady_clock::time_point started);
    Answer Work(const std::optional<std::string>& commandText, const std::optional<Rule>& rule);
    // The strict replay's answer to a command that no rule takes: why, and the nearest rule.
    Answer Refusal(const std::string& commandText, std::string_view word, std::string_view number,
                   std::string_view path);
    void TellStrictReplay();  // at the end: what was refused, and the rules never used
    bool WriteStatus(const Answer& answer);
    bool Wait(std::chrono::milliseconds delay);  // false when asked to stop meanwhile
    void ReadControl(const std::string& input);
    // One command's line: what came in, the rule applied, and what it answered.
    void LogCommand(const std::string& commandText, const std::optional<Rule>& rule,
                    const std::optional<int>& code, const std::string& message,
                    std::chrono::steady_clock::duration took);
    void Event(const std::string& text);  // a line about the host itself
    void CheckLog();                      // after each log line: a lost one is told once

    std::string dir_;
    ServeOptions options_;
    std::string controlPending_;        // the control line so far, before its newline
    bool droppingControlLine_ = false;  // within an over-long line, up to its newline
    HostModel& model_;
    HostPlatform& platform_;
    std::ostream& log_;
    bool logLossTold_ = false;
    bool holdingBusy_ = false;
    std::string lastServedWrite_;  // which write of the command file was served last
    int refused_ = 0;              // commands a strict replay refused
};

}  // namespace morvane::hostsim
