// SPDX-License-Identifier: MIT
#include "own_trace.h"

#include <cstdio>

#include "morvane/regular_file.h"
#include "morvane/this_process.h"
#include "morvane/trace_line.h"

namespace morvane::cli {

namespace {

// The trace file MORVANE_TRACE names now, from where the library reads it.
std::string NamedTrace() {
    return EnvironmentValue(kTraceVariable);
}

// Remove calls this with an empty path to withdraw the name.
void NameTrace(const std::string& path) {
    SetEnvironmentValue(kTraceVariable, path);
}

}  // namespace

std::optional<LibraryTrace> ReadLibraryTrace(const std::string& path, std::string& error,
                                             std::uint64_t offset, bool wholeLinesOnly) {
    RegularFile file(path, RegularFile::Links::DoNotFollow);
    // A missing file and one that cannot be opened get separate messages.
    if (!file.present()) {
        error = "cannot read " + path + ": no such file";
        return std::nullopt;
    }
    if (!file.open()) {
        error = "cannot read " + path + ": " +
                (file.special() ? "it is not a regular file" : "it cannot be opened");
        return std::nullopt;
    }
    // Read in pieces from the offset: the file may grow while it is read, and most reads want
    // its end alone.
    std::string text;
    char piece[65536];
    std::uint64_t at = 0;
    // If the seek fails, `at` stays 0 and the loop reads from the start, dropping the bytes before
    // the offset itself.
    if (offset > 0 && file.Seek(offset)) {
        at = offset;
    }
    for (;;) {
        const long long got = file.Read(piece, sizeof piece);
        if (got < 0) {
            error = "cannot read " + path + ": a read failed";
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        const std::uint64_t end = at + static_cast<std::uint64_t>(got);
        if (end > offset) {
            // With offset 100000, no seek and full pieces, the first piece ends at 65536 and is
            // dropped; the second starts there, so `from` is 34464 and its last 31072 bytes are
            // kept.
            const std::uint64_t from = at < offset ? offset - at : 0;
            text.append(piece + from,
                        static_cast<std::size_t>(static_cast<std::uint64_t>(got) - from));
        }
        at = end;
        // Counts only the bytes kept, so a far larger file can still be read near its end.
        if (text.size() > kMaxTraceBytes) {
            error = "cannot read " + path + ": more than " + std::to_string(kMaxTraceBytes >> 20) +
                    " MiB of it";
            return std::nullopt;
        }
    }
    return ParseLibraryTrace(text, wholeLinesOnly);
}

std::optional<std::vector<TracedCall>> TraceFollower::Read(std::string& error) {
    const RegularFile file(path_, RegularFile::Links::DoNotFollow);
    // Checked here because ReadLibraryTrace would report a missing file as an error.
    if (!file.present()) {
        return std::vector<TracedCall>{};  // no call has been traced yet
    }
    if (file.open() && file.size() < offset_) {
        offset_ = 0;
    }
    auto trace = ReadLibraryTrace(path_, error, offset_, true);
    if (!trace) {
        return std::nullopt;
    }
    // Advances by what the parser consumed, not by the file's size, so a last line still being
    // written is read again next time. A failed read returns before this and skips nothing.
    offset_ += trace->consumed;
    return std::move(trace->calls);
}

OwnTrace::OwnTrace() {
    path_ = NamedTrace();
    if (!path_.empty()) {
        // private_ stays false, so Remove never deletes the user's file or changes the variable.
        return;
    }
    path_ = NewPrivateFile("morvanectl-trace", why_);
    if (!path_.empty()) {
        private_ = true;
        NameTrace(path_);
    }
}

OwnTrace::~OwnTrace() {
    Remove();
}

void OwnTrace::Remove() {
    if (private_) {
        // Cleared first, so the destructor does nothing after an explicit Remove. The path is
        // cleared last, since std::remove needs it; active() is false from then on.
        private_ = false;
        NameTrace({});
        std::remove(path_.c_str());
        path_.clear();
    }
}

void OwnTrace::Mark() {
    const RegularFile file(path_, RegularFile::Links::DoNotFollow);
    // A file not there yet gives 0, so Calls reads it from its start.
    mark_ = file.open() ? file.size() : 0;
}

std::optional<std::vector<TracedCall>> OwnTrace::Calls(std::string& error) const {
    // The mark is not moved, so asking again gives the same calls and any added since.
    auto trace = ReadLibraryTrace(path_, error, mark_);
    if (!trace) {
        return std::nullopt;
    }
    std::vector<TracedCall> own;
    for (TracedCall& call : trace->calls) {
        // A trace file the user named may also hold lines from other processes, even after the
        // mark.
        if (call.pid == ThisProcessId()) {
            own.push_back(std::move(call));
        }
    }
    return own;
}

}  // namespace morvane::cli
