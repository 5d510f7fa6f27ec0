// SPDX-License-Identifier: MIT
// One line of the library's trace: what one call of a command function did, as the traced build
// of the library appends it to the file MORVANE_TRACE names. This is the one writer; the tools
// read it back with morvane/library_trace.h. Standard C++ only, so that the library uses it.
//
// {"trace":1,"pid":P,"thread":T,"function":"QorSLIMbusMVFileLoad","directory":"...",
//  "command":"FileLoad,004,...","called_ms":...,"open_looks":[...],"written_ms":...,
//  "looks":[{"ms":t,"status":false,"busy":true},{"ms":t,"to_ms":u,"n":9,"status":false,
//  "busy":false}],"status_line":"4","result":4,"returned_ms":...}
//
// Times are the system clock's milliseconds since the Unix epoch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The value of every line's "trace" field; a reader takes only lines that carry it.
inline constexpr int kTraceLineVersion = 1;
// The variable that names the trace file; only the traced builds of the library read it.
inline constexpr const char* kTraceVariable = "MORVANE_TRACE";
// A list of looks keeps at most this many entries: the first kTracedLookHead and the latest
// (kTracedLookEntries - kTracedLookHead). The looks of the entries left out between them are
// counted in "looks_dropped" ("open_looks_dropped"), so an exchange held for a day stays small
// and its last looks, which decided it, are always there.
inline constexpr std::size_t kTracedLookEntries = 64;
inline constexpr std::size_t kTracedLookHead = 32;

// One look of the library, or a run of consecutive looks that saw the same thing.
struct TracedLook {
    std::int64_t ms = 0;    // the look's time; the run's first
    std::int64_t toMs = 0;  // the run's last look ("to_ms"); equal to `ms` for a single look
    std::int64_t n = 1;     // looks in the run
    // What the look saw of each file it probed; absent for a file it did not probe. The wait
    // for the status probes the status, then the busy file when the status is absent; the wait
    // for the busy file to go, and Open's wait, probe the busy file only.
    std::optional<bool> status;  // the status file could be opened for reading
    std::optional<bool> busy;    // something stood at the busy file's path

    bool SawSameAs(const TracedLook& other) const {
        return status == other.status && busy == other.busy;
    }
};

// Adds one look (n == 1) to `looks`: it joins the last entry when it saw the same, else it
// becomes a new entry; past kTracedLookEntries the oldest entry after the head is left out and
// its looks are added to `dropped`. Allocates nothing once `looks` has reserved
// kTracedLookEntries.
void AddTracedLook(std::vector<TracedLook>& looks, std::int64_t& dropped, std::int64_t ms,
                   std::optional<bool> status, std::optional<bool> busy) noexcept;

// Whether the call read the status file's first line, and how that went.
enum class StatusRead {
    NotRead,  // "status_line" absent
    Failed,   // "status_line": null
    Read,     // "status_line": the line as read
};

// One call of a command function (GetDLLVersion touches no file and has none).
struct TracedCall {
    std::int64_t pid = 0;
    std::uint64_t thread = 0;  // the system's thread id (Linux gettid, Windows GetCurrentThreadId)
    std::string function;      // the exported name, "QorSLIMbusMVFileLoad"
    std::string directory;     // the exchange directory, with its trailing separator
    std::optional<std::string> command;  // as written; none when no text was formatted (-7)
    std::int64_t calledMs = 0;
    // Open only: its looks for a busy file left by an earlier exchange, before it clears.
    std::vector<TracedLook> openLooks;
    std::int64_t openLooksDropped = 0;
    bool busyAtStart = false;               // refused with -6: the busy file stood at the start
    std::optional<std::int64_t> writtenMs;  // none when nothing was written (-6 at the start, -3)
    std::vector<TracedLook> looks;          // each look after the write, in order
    std::int64_t looksDropped = 0;
    StatusRead statusRead = StatusRead::NotRead;
    std::string statusLine;  // with StatusRead::Read: at most 127 characters, its line end kept
    int result = 0;
    std::int64_t returnedMs = 0;
};

inline bool operator==(const TracedLook& a, const TracedLook& b) {
    return a.ms == b.ms && a.toMs == b.toMs && a.n == b.n && a.SawSameAs(b);
}

inline bool operator==(const TracedCall& a, const TracedCall& b) {
    return a.pid == b.pid && a.thread == b.thread && a.function == b.function &&
           a.directory == b.directory && a.command == b.command && a.calledMs == b.calledMs &&
           a.openLooks == b.openLooks && a.openLooksDropped == b.openLooksDropped &&
           a.busyAtStart == b.busyAtStart && a.writtenMs == b.writtenMs && a.looks == b.looks &&
           a.looksDropped == b.looksDropped && a.statusRead == b.statusRead &&
           a.statusLine == b.statusLine && a.result == b.result && a.returnedMs == b.returnedMs;
}

// The call as one JSON line, ended by '\n'. Strings go through JsonString (morvane/json_text.h).
std::string FormatTraceLine(const TracedCall& call);

}  // namespace morvane
