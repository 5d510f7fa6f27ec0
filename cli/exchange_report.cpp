// SPDX-License-Identifier: MIT
#include "exchange_report.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "morvane/constants.h"
#include "morvane/directory.h"
#include "morvane/exchange_observer.h"
#include "morvane/exchange_text.h"
#include "morvane/library_trace.h"
#include "morvane/regular_file.h"
#include "morvane/visible_text.h"

namespace morvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Poll often enough to see files that live for a few milliseconds.
constexpr std::chrono::milliseconds kWatchInterval{5};
// A line shown from a file: its first line, at most this long.
constexpr std::size_t kShownChars = 200;

// One lock covers both the lines written to the stream and the status and busy fields, and all
// ExchangeTrace objects share it. It is not recursive, so nothing may call Note while holding it.
std::mutex outputLock;

// The first line of what was read, as far as a line is shown.
std::string Shown(const std::string& head) {
    return FirstLineOf(head.substr(0, kShownChars));
}

}  // namespace

ExchangeTrace::ExchangeTrace(std::string directory, std::ostream* out)
    : directory_(std::move(directory)),
      out_(out),
      start_(Clock::now()),
      startMs_(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count()) {
    std::string unwatched;  // a directory that cannot be watched is still looked at
    watch_.Open(directory_, unwatched);
    // Taken before the thread starts and not written again, so both threads can read it without
    // the lock. A busy or status file already standing here is the baseline and is not announced
    // as new.
    before_ = watch_.Take();
    Note("exchange directory " + directory_);
    // Started last, because Watch uses watch_, before_ and the fields initialised above.
    thread_ = std::thread([this] { Watch(); });
}

ExchangeTrace::~ExchangeTrace() {
    // Watch tests stop_ only at the top of its loop, so a pass already under way still prints its
    // notes before join returns.
    stop_ = true;
    thread_.join();
}

std::string ExchangeTrace::Stamp() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    char text[32];
    std::snprintf(text, sizeof text, "+%.3f s", seconds);
    return text;
}

void ExchangeTrace::Note(const std::string& line) {
    if (out_ == nullptr) {
        return;
    }
    // The stamp is taken under the lock, so the times of notes from the caller and from the
    // watching thread do not run backwards in the output.
    const std::lock_guard<std::mutex> lock(outputLock);
    *out_ << "morvanectl: " << Stamp() << "  " << VisibleText(line) << std::endl;
}

void ExchangeTrace::Library(const TracedCall& call) {
    if (out_ == nullptr) {
        return;
    }
    // Held for the whole account, so that no note of the watching thread lands between its lines.
    const std::lock_guard<std::mutex> lock(outputLock);
    *out_ << "morvanectl: the library's own account, from its trace:\n";
    for (const std::string& line : TracedCallLines(call, startMs_)) {
        *out_ << "morvanectl: " << line << "\n";
    }
    out_->flush();
}

void ExchangeTrace::Watch() {
    Snapshot had = before_;
    bool commandTold = before_.command.present;
    while (!stop_) {
        if (watch_.Wait(static_cast<int>(kWatchInterval.count())) == DirectoryWatch::Wake::Stop) {
            std::this_thread::sleep_for(kWatchInterval);  // a request cuts no more waits short
        }
        const Snapshot now = watch_.Take();
        const std::string statusLine = now.status.present ? Shown(now.status.head) : std::string();
        if (now.status.present || now.busy.present) {
            // This block ends before the notes below, since Note takes the same lock. An absent
            // status file clears nothing: the last line seen stays known after the file is
            // removed.
            const std::lock_guard<std::mutex> lock(outputLock);
            if (now.status.present) {
                statusLine_ = statusLine;
                statusSeen_ = true;
            }
            busySeen_ = busySeen_ || now.busy.present;
        }
        for (const std::string& note : CommandFileNotes(had.command, now.command, commandTold)) {
            Note(note);
        }
        if (now.busy.present != had.busy.present) {
            Note(now.busy.present ? "busy file appeared" : "busy file gone");
        }
        // Only a change of presence is told. A status rewritten in place updates statusLine_ but
        // prints no note.
        if (now.status.present != had.status.present) {
            Note(now.status.present ? "status file appeared: \"" + statusLine + "\""
                                    : "status file removed");
        }
        had = now;
    }
}

std::optional<std::string> ExchangeTrace::StatusSeen() const {
    // The string is copied out under the lock, since the watching thread may be assigning it.
    const std::lock_guard<std::mutex> lock(outputLock);
    return statusSeen_ ? std::optional<std::string>(statusLine_) : std::nullopt;
}

bool ExchangeTrace::BusySeen() const {
    const std::lock_guard<std::mutex> lock(outputLock);
    // before_ covers a busy file that stood at the start and went before the first pass of Watch.
    return busySeen_ || before_.busy.present;
}

bool BusyFileStands(const std::string& directory) {
    // An empty directory would leave the bare file name, looked up in the working directory. No
    // separator is added here, so the directory must bring its own.
    return !directory.empty() &&
           RegularFile(directory + kBusyFileName, RegularFile::Links::DoNotFollow).present();
}

std::string WhyNotWritable(const std::string& directory) {
    if (directory.empty()) {
        return "no exchange directory: the user has no home directory";
    }
    const std::string why = WhyUnwritable(directory);
    if (!why.empty()) {
        return why;
    }
    return "a status file there cannot be removed, or the disk is full";
}

std::string HostMessage(const std::string& directory, std::chrono::system_clock::time_point since) {
    const std::string reply = directory + kReplyFileName;
    RegularFile file(reply, RegularFile::Links::DoNotFollow);
    // With since at 10.000 s, a stamp of 9.960 s counts as 10.010 s and passes, while 9.940 s
    // counts as 9.990 s and gives an empty answer.
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(file.modifiedNs())));
    // Coarse file system clocks: allow for a stamp a little before the call began.
    if (!file.open() || written + std::chrono::milliseconds(50) < since) {
        return {};
    }
    return Shown(file.Head(kShownChars));
}

}  // namespace morvane::cli
