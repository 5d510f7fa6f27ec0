// SPDX-License-Identifier: MIT
// The traced builds' record of one call (the shipped library has none of this): it wraps the
// file view and the sleep that the engine runs on, notes each probe, the write, the read and
// each look, and hands them on unchanged, so that the engine decides exactly as without it. When
// the call ends it appends the call's line (morvane/trace_line.h) to the trace file.
//
// Whatever it needs memory for is taken before the command goes out; a failure to get it, or
// to format or write the line, only drops the trace.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exchange.h"
#include "morvane/command_table.h"
#include "morvane/trace_line.h"

namespace morvane {

class CallTrace {
public:
    // The system clock in milliseconds since the Unix epoch, and where the line goes. `append`
    // may fail or throw: the line is then lost, and nothing else changes.
    using Clock = std::int64_t (*)() noexcept;
    using Append = std::function<void(const std::string& path, const std::string& line)>;

    // A trace of one call of `id`'s function into `path`; none when `path` is empty.
    CallTrace(CommandId id, const std::string& path, Clock clock, Append append) noexcept;
    // The trace the traced library keeps: into the file MORVANE_TRACE names, if any.
    static CallTrace ForThisProcess(CommandId id) noexcept;
    CallTrace(CallTrace&&) = default;
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    bool active() const { return active_; }

    // No command text could be formatted: notes the directory `directory()` gives.
    void Refused(std::string (*directory)()) noexcept;
    // Notes the command text and the directory, and makes `context` run through this trace.
    // This object must stay where it is until Finish.
    void Begin(ExchangeContext& context, const char* text) noexcept;
    // Open has cleared what an earlier exchange left: its looks end, the exchange's begin.
    void EndOpenLooks() noexcept;
    // The call returns `result`: appends its line.
    void Finish(int result) noexcept;

private:
    enum class Phase { Open, Start, Written };

    static FileState Probe(void* self, const std::string& path) noexcept;
    static bool Remove(void* self, const std::string& path) noexcept;
    static bool WriteWhole(void* self, const std::string& path, const char* text) noexcept;
    static int ReadFirstLine(void* self, const std::string& path, char* line,
                             std::size_t size) noexcept;
    void Slept() noexcept;
    void EndLook() noexcept;

    bool active_ = false;
    Clock clock_ = nullptr;
    Append append_;
    std::string path_;
    TracedCall call_;
    Phase phase_ = Phase::Start;
    bool startBusy_ = false;
    // The look under way: begun by a sleep (or, in Open's wait, by its first probe).
    bool lookOpen_ = false;
    TracedLook look_;
    // What the engine ran on before Begin, and which paths are which.
    ExchangeFiles files_;
    SleepFunction sleep_;
    const ExchangePaths* paths_ = nullptr;
};

}  // namespace morvane
