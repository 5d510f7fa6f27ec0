// The library's side of the file exchange with the host: one command text out, one integer back.
//
// The engine takes the directory, poll interval, look limit and sleep as parameters; the exported
// functions bind the fixed values, and tests bind a scripted host.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace morvane {

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

struct ExchangeContext {
    std::string directory;  // ends in a path separator
    std::chrono::milliseconds pollInterval;
    int lookLimit;
    SleepFunction sleep;  // called once before every look
};

// -6 if the busy file can be opened for reading, else 0.
int HostBusy(const ExchangeContext& context);
// 0 if the status file can be opened for reading, else -4.
int StatusPresent(const ExchangeContext& context);
// Creates or truncates the command file and writes the text, with no line end: 0, or -3.
int WriteCommandFile(const ExchangeContext& context, const char* text);
// The leading decimal integer of the status file's first line; -4 if the file cannot be opened
// or holds no characters at all.
int ReadStatus(const ExchangeContext& context);

// Removes the busy, status, command and reply files, in that order, passing over failures.
void ClearExchangeFiles(const ExchangeContext& context);

// Carries one command text (at most 511 characters) to the host and returns the host's result,
// or the library's own -3, -4 or -6.
int ExchangeCommand(const ExchangeContext& context, const char* text);

}  // namespace morvane
