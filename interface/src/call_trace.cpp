// SPDX-License-Identifier: MIT
#include "call_trace.h"

#include <chrono>
#include <cstring>

#include "morvane/append_line.h"
#include "morvane/constants.h"
#include "morvane/this_process.h"
#include "morvane/trace_line.h"

namespace morvane {

namespace {

// `self` is the trace that Begin stored in the file view, so these static functions can reach
// their object through a plain pointer.
CallTrace& Of(void* self) {
    return *static_cast<CallTrace*>(self);
}

std::int64_t SystemMs() noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CallTrace::CallTrace(CommandId id, const std::string& path, Clock clock, Append append) noexcept
    : clock_(clock) {
    // With no path, active_ stays false: Refused, Begin, EndOpenLooks and Finish then do nothing,
    // and the context keeps its own files and sleep.
    if (path.empty()) {
        return;
    }
    try {
        append_ = std::move(append);
        path_ = path;
        call_.function = CommandInfoFor(id).function;
        call_.calledMs = clock_();
        call_.pid = ThisProcessId();
        call_.thread = ThisThreadId();
        if (id == CommandId::Open) {
            phase_ = Phase::Open;
            call_.openLooks.reserve(kTracedLookEntries);
        }
        call_.looks.reserve(kTracedLookEntries);
        call_.statusLine.reserve(kStatusLineChars + 1);
        // Set last, so a throw from any step above leaves the trace inactive.
        active_ = true;
    } catch (...) {
        active_ = false;  // no memory for the trace: the call goes on without it
    }
}

CallTrace CallTrace::ForThisProcess(CommandId id) noexcept {
    std::string path;
    try {
        path = EnvironmentValue(kTraceVariable);
    } catch (...) {
        path.clear();
    }
    return CallTrace(id, path, SystemMs, [](const std::string& file, const std::string& line) {
        AppendLine(file, line);
    });
}

// Only the directory is noted here. The line still goes out in Finish, without a command text or a
// write time.
void CallTrace::Refused(std::string (*directory)()) noexcept {
    if (!active_) {
        return;
    }
    try {
        call_.directory = directory();
    } catch (...) {
        active_ = false;
    }
}

void CallTrace::Begin(ExchangeContext& context, const char* text) noexcept {
    if (!active_) {
        return;
    }
    try {
        call_.directory = context.directory;
        if (text != nullptr) {
            call_.command = std::string(text);
        }
        // The wrapper runs the real sleep first, so the look that Slept opens is stamped with the
        // time the delay ended.
        SleepFunction traced = [this](std::chrono::milliseconds delay) {
            sleep_(delay);
            Slept();
        };
        // The steps that may run out of memory come before the context is changed. A throw up to
        // here leaves its sleep and files as they were.
        files_ = context.files;
        sleep_ = std::move(context.sleep);
        // Only the address is kept, so the context must outlive every probe, write and read made
        // through this trace.
        paths_ = &context.paths;
        context.sleep = std::move(traced);
        context.files = ExchangeFiles{this, Probe, Remove, WriteWhole, ReadFirstLine};
    } catch (...) {
        if (sleep_) {
            context.sleep = std::move(sleep_);
        }
        active_ = false;
    }
}

void CallTrace::EndOpenLooks() noexcept {
    if (active_ && phase_ == Phase::Open) {
        EndLook();
        phase_ = Phase::Start;
    }
}

void CallTrace::EndLook() noexcept {
    if (!lookOpen_) {
        return;
    }
    lookOpen_ = false;
    if (!look_.status && !look_.busy) {
        return;  // a sleep after which nothing was probed
    }
    // A look that ends in Phase::Start is dropped, as it belongs neither to Open's wait nor to the
    // wait for an answer.
    if (phase_ == Phase::Open) {
        AddTracedLook(call_.openLooks, call_.openLooksDropped, look_.ms, look_.status, look_.busy);
    } else if (phase_ == Phase::Written) {
        AddTracedLook(call_.looks, call_.looksDropped, look_.ms, look_.status, look_.busy);
    }
}

// One look spans everything probed between two sleeps: sleep, probe status, probe busy, sleep
// gives a single entry holding both results.
void CallTrace::Slept() noexcept {
    EndLook();
    look_ = TracedLook{};
    look_.ms = clock_();
    lookOpen_ = true;
}

FileState CallTrace::Probe(void* self, const std::string& path) noexcept {
    CallTrace& t = Of(self);
    const FileState state = t.files_.probe(t.files_.self, path);
    const bool busyPath = path == t.paths_->busy;
    const bool statusPath = path == t.paths_->status;
    // Before the command is written no look is built. Only the latest busy probe is remembered,
    // for Finish to use.
    if (t.phase_ == Phase::Start) {
        if (busyPath) {
            t.startBusy_ = state != FileState::Absent;
        }
        return state;
    }
    if (!t.lookOpen_) {  // Open's first look comes before any sleep
        t.look_ = TracedLook{};
        t.look_.ms = t.clock_();
        t.lookOpen_ = true;
    }
    if (busyPath) {
        // Anything standing at the busy path counts as busy, even a Special one, while the status
        // counts only when it is Readable.
        t.look_.busy = state != FileState::Absent;
    } else if (statusPath) {
        t.look_.status = state == FileState::Readable;
    }
    return state;
}

bool CallTrace::Remove(void* self, const std::string& path) noexcept {
    CallTrace& t = Of(self);
    return t.files_.remove(t.files_.self, path);
}

bool CallTrace::WriteWhole(void* self, const std::string& path, const char* text) noexcept {
    CallTrace& t = Of(self);
    const bool written = t.files_.writeWhole(t.files_.self, path, text);
    // Only a successful write of the command file starts the answer's looks. After a failed one
    // writtenMs stays unset and the phase does not change.
    if (written && path == t.paths_->command) {
        t.call_.writtenMs = t.clock_();
        t.phase_ = Phase::Written;
    }
    return written;
}

int CallTrace::ReadFirstLine(void* self, const std::string& path, char* line,
                             std::size_t size) noexcept {
    CallTrace& t = Of(self);
    const int length = t.files_.readFirstLine(t.files_.self, path, line, size);
    if (path == t.paths_->status) {
        // Reading the status closes the look that led to it. An empty file (length 0) still counts
        // as Read, with an empty line.
        t.EndLook();
        if (length < 0) {
            t.call_.statusRead = StatusRead::Failed;
        } else {
            t.call_.statusRead = StatusRead::Read;
            // Within the reserved capacity: at most kStatusLineChars characters.
            const std::size_t kept =
                static_cast<std::size_t>(length) < t.call_.statusLine.capacity()
                    ? static_cast<std::size_t>(length)
                    : t.call_.statusLine.capacity();
            // Staying within the capacity means no allocation here, where a throw would end the
            // process because the function is noexcept.
            t.call_.statusLine.assign(line, kept);
        }
    }
    return length;
}

void CallTrace::Finish(int result) noexcept {
    if (!active_) {
        return;
    }
    // Records the last look, which no later sleep will close.
    EndLook();
    call_.result = result;
    call_.returnedMs = clock_();
    // A host that was busy at first but then got the command is not reported as busy: the flag
    // stands only when nothing was written.
    call_.busyAtStart = startBusy_ && !call_.writtenMs;
    try {
        append_(path_, FormatTraceLine(call_));
    } catch (...) {
        // The line is lost; the call's result stands.
    }
}

}  // namespace morvane
