// SPDX-License-Identifier: MIT
// The library's side of the file exchange with the host: one command text out, one integer back.
//
// The engine takes the directory, its file view, poll interval, look limit and sleep as
// parameters; the exported functions bind the platform's files and the fixed values, tests bind
// a scripted or an in-memory host, and the watching tools a view of what they saw.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "exchange_files.h"

namespace morvane {

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

// The four exchange paths, built once before anything is written, so that nothing after the
// command has gone out needs memory.
struct ExchangePaths {
    explicit ExchangePaths(const std::string& directory);
    std::string command;
    std::string busy;
    std::string status;
    std::string reply;
};

struct ExchangeContext;

// The context the exported functions run in: the fixed interval and look limit, on `directory`
// through `files`, sleeping with `sleep` (the real one, or a test's counting one).
ExchangeContext ShippedContext(std::string directory, const ExchangeFiles& files,
                               SleepFunction sleep);

struct ExchangeContext {
    // `directory` ends in a path separator; an empty one (no directory could be determined)
    // makes every exchange fail with -3 before any file is touched.
    ExchangeContext(std::string directory, const ExchangeFiles& files,
                    std::chrono::milliseconds pollInterval, int lookLimit, SleepFunction sleep);

    std::string directory;
    ExchangePaths paths;
    ExchangeFiles files;
    std::chrono::milliseconds pollInterval;
    int lookLimit;
    SleepFunction sleep;  // called once before every look
};

// True when the busy file is there: a file that can be opened for reading, or anything at its
// path that is not a regular file.
bool HostBusy(const ExchangeContext& context);
// True when the status file can be opened for reading; only a regular file counts.
bool StatusPresent(const ExchangeContext& context);
// Creates or truncates the command file and writes the text whole, with no line end: 0, or -3
// (with no command file left) when it cannot be created or written whole.
int WriteCommandFile(const ExchangeContext& context, const char* text);
// The leading decimal integer of the status file's first line; -4 if the file cannot be read
// or its first line holds no number.
int ReadStatus(const ExchangeContext& context);

// Removes the busy, status, command and reply files, in that order, passing over failures.
void ClearExchangeFiles(const ExchangeContext& context);

// What Open does before its command. A busy file that goes within the look limit belonged to a
// host still at work on an abandoned call: its late status must not be read as Open's answer,
// and it is cleared with the rest once the busy file has gone. A busy file that stays for the
// whole wait was left by an earlier run, and is cleared so that it cannot block a fresh session.
void ClearExchangeFilesForOpen(const ExchangeContext& context);

// One exchange's progress in plain values, so that it can be copied: the library takes it
// from its start to its end, one look after each sleep; a watching tool runs copies of it over
// every way the looks it did not see may have fallen.
struct ExchangeRun {
    enum class Stage {
        WaitingForStatus,    // looking for the status; a busy file starts the count afresh
        WaitingForBusyGone,  // the status stood: looking for the busy file to go
        Done,
    };
    Stage stage = Stage::WaitingForStatus;
    int looks = 0;      // looks counted in the wait under way
    int result = 0;     // once Done: what the call returns
    bool read = false;  // Done by reading the status (then the library removed its files)

    bool done() const { return stage == Stage::Done; }
    friend bool operator==(const ExchangeRun& a, const ExchangeRun& b) {
        return a.stage == b.stage && a.looks == b.looks && a.result == b.result && a.read == b.read;
    }
};

// Everything before the first sleep: refuses with -6 while the busy file stands, clears the
// last exchange's command, status and reply, writes the command. The run is Done already when
// the command did not go out.
ExchangeRun BeginExchange(const ExchangeContext& context, const char* text);

// One look, made after a sleep: what the run does next, and on its last look the read of the
// status and the removal of the exchange files.
void Look(const ExchangeContext& context, ExchangeRun& run);

// Carries one command text (at most 511 characters) to the host and returns the host's result,
// or the library's own -3, -4 or -6.
int ExchangeCommand(const ExchangeContext& context, const char* text);

}  // namespace morvane
