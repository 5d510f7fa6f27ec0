// SPDX-License-Identifier: MIT
// What morvanectl can tell about an exchange by watching the exchange directory from outside:
// the library itself stays silent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <thread>

#include "morvane/directory_watch.h"
#include "morvane/trace_line.h"

namespace morvane::cli {

// Watches the exchange files while a call runs, through the watch that watch, record and
// check-host use: each change as it happens. Lines go to `out` (none when it is null), stamped
// with the time since the start; the library's own looks, from its trace, on the same clock. It
// remembers whether the host wrote a status during the call, which tells the host's own -3, -4
// or -6 from the library's when the call has no trace.
class ExchangeTrace {
public:
    ExchangeTrace(std::string directory, std::ostream* out);
    ~ExchangeTrace();  // stops watching
    ExchangeTrace(const ExchangeTrace&) = delete;
    ExchangeTrace& operator=(const ExchangeTrace&) = delete;

    void Note(const std::string& line);  // a line of the caller's own, on the same clock
    // The library's own account of the call, each line on the clock of this trace.
    void Library(const TracedCall& call);
    // The first line of the status file as last seen during the call, if one was seen.
    std::optional<std::string> StatusSeen() const;
    // Whether the busy file stood there at any moment during the call.
    bool BusySeen() const;

private:
    void Watch();
    std::string Stamp() const;

    std::string directory_;
    std::ostream* out_;
    const std::chrono::steady_clock::time_point start_;
    const std::int64_t startMs_;  // the same moment on the system clock, as the library's trace
    std::atomic<bool> stop_{false};
    DirectoryWatch watch_;
    // What stood in the directory when the trace began, taken before the call writes anything.
    Snapshot before_;
    bool statusSeen_ = false;  // guarded by the output lock, as are statusLine_ and busySeen_
    bool busySeen_ = false;
    std::string statusLine_;
    std::thread thread_;
};

// True when a busy file stands in `directory` now.
bool BusyFileStands(const std::string& directory);

// Why no command file could be written to `directory`, in a few words.
std::string WhyNotWritable(const std::string& directory);

// The first line of the reply file when the host wrote one since `since`; empty otherwise.
std::string HostMessage(const std::string& directory, std::chrono::system_clock::time_point since);

}  // namespace morvane::cli
