// SPDX-License-Identifier: MIT
#include "morvane/library_run.h"

#include <algorithm>
#include <cstring>

#include "QorSLIMbusMorvane_IF_results.h"
#include "exchange.h"
#include "morvane/constants.h"

namespace morvane {

namespace {

constexpr const char* kDirectory = "watched/";
// Two removals this close were one look of the watch: the library's, one after the other.
constexpr long long kSameLookMs = 2;
// A watch that looked between the library's two removals sees the command go at its next look,
// which comes soon; a host's removal long before the library's own end is the host's.
constexpr long long kNextLookMs = kPollInterval.count() / 4;

ExchangeFile FileOf(const std::string& path) {
    const std::string name = path.substr(std::strlen(kDirectory));
    if (name == kBusyFileName) {
        return ExchangeFile::Busy;
    }
    if (name == kStatusFileName) {
        return ExchangeFile::Status;
    }
    return name == kReplyFileName ? ExchangeFile::Reply : ExchangeFile::Command;
}

FileState StateOf(const FileView& view) {
    if (!view.present) {
        return FileState::Absent;
    }
    return view.regular ? FileState::Readable : FileState::Special;
}

// The file view the engine runs on: the history at the virtual clock.
struct HistoryView {
    const ExchangeHistory& history;
    long long horizonMs;
    long long nowMs;
    bool written = false;  // the command is out: the looks have begun
    bool beyond = false;   // a look went past what is known
    std::vector<LibraryLook> looks{};
    std::optional<std::string> lineRead{};
    bool read = false;
    bool statusSeen = false;  // a look found the status: the library waits for the busy file
    std::optional<long long> removedAtMs{};  // the library's own removal, when it told its end

    const FileMoment* Now(ExchangeFile file) {
        if (nowMs > horizonMs) {
            beyond = true;
            return nullptr;
        }
        return history.At(file, nowMs);
    }

    // Whether the status's going at `gone` was the library's removal after its read: the
    // status stood readable before, and the command went in the same look of the watch, or at
    // its next look, soon after, when it looked between the two removals.
    bool RemovedByTheLibrary(const FileMoment& gone) const {
        const std::vector<FileMoment>& status = history.Moments(ExchangeFile::Status);
        const std::vector<FileMoment>& command = history.Moments(ExchangeFile::Command);
        if (&gone == &status.front() || gone.state != FileState::Absent ||
            (&gone - 1)->state != FileState::Readable) {
            return false;
        }
        for (auto m = command.begin(); m < command.end(); ++m) {
            if (m->state != FileState::Absent || m->ms < gone.ms) {
                continue;
            }
            const bool nextLook = m != command.begin() && (m - 1)->lastSeenMs == gone.ms &&
                                  m->ms - gone.ms <= kNextLookMs;
            if (m->ms - gone.ms <= kSameLookMs || nextLook) {
                return true;
            }
        }
        return false;
    }

    // The busy file as the library's look for its going found it. Its sleeps run late, and only
    // the library removes the command: when it removed the status and the command before its
    // next look was due, the look that let it read came then, late, and found the busy file gone
    // (the watch may see the busy file go in the same look, or a next command end what it knows).
    FileState BusyAtLateLook(FileState state) const {
        if (state == FileState::Absent || !statusSeen) {
            return state;
        }
        const std::vector<FileMoment>& status = history.Moments(ExchangeFile::Status);
        const bool removedBeforeTheNextLook =
            std::any_of(status.begin(), status.end(), [&](const FileMoment& m) {
                return m.ms > nowMs && m.ms < nowMs + kPollInterval.count() && m.ms <= horizonMs &&
                       RemovedByTheLibrary(m);
            });
        return removedBeforeTheNextLook ? FileState::Absent : state;
    }

    // A status gone, at the read, in the same look of the watch as the command file was the
    // library's own removal, which follows its read at once: the library's sleeps run late
    // (under Wine by far more than a millisecond a look), so its read came before the removal
    // that the virtual clock puts first. The status as it stood then; and the library's end.
    const FileMoment* LibrarysOwnRemoval(const FileMoment* gone) {
        const std::vector<FileMoment>& command = history.Moments(ExchangeFile::Command);
        if (!command.empty() && command.back().state != FileState::Absent &&
            command.back().lastSeenMs == gone->ms) {
            beyond = true;  // the watch's next look will tell whether the command went with it
            return gone;
        }
        if (!RemovedByTheLibrary(*gone)) {
            return gone;
        }
        removedAtMs = gone->ms;
        return gone - 1;
    }
};

HistoryView& Of(void* self) {
    return *static_cast<HistoryView*>(self);
}

ExchangeFiles ViewFiles(HistoryView& view) {
    ExchangeFiles files;
    files.self = &view;
    files.probe = [](void* self, const std::string& path) noexcept {
        HistoryView& v = Of(self);
        const ExchangeFile file = FileOf(path);
        if (!v.written) {
            // The command was written, so whoever wrote it found no busy file first.
            return FileState::Absent;
        }
        const FileMoment* moment = v.Now(file);
        FileState state = moment != nullptr ? moment->state : FileState::Absent;
        if (file == ExchangeFile::Busy) {
            state = v.BusyAtLateLook(state);
        } else if (file == ExchangeFile::Status) {
            v.statusSeen = v.statusSeen || state == FileState::Readable;
        }
        if (!v.looks.empty() && !v.beyond) {
            LibraryLook& look = v.looks.back();
            if (file == ExchangeFile::Busy) {
                look.busy = state != FileState::Absent;
            } else if (file == ExchangeFile::Status) {
                look.status = state == FileState::Readable;
            }
        }
        return state;
    };
    files.remove = [](void*, const std::string&) noexcept { return true; };
    files.writeWhole = [](void* self, const std::string&, const char*) noexcept {
        Of(self).written = true;
        return true;
    };
    files.readFirstLine = [](void* self, const std::string& path, char* line,
                             std::size_t size) noexcept {
        HistoryView& v = Of(self);
        v.read = true;
        const FileMoment* moment = v.Now(FileOf(path));
        if (moment != nullptr && moment->state != FileState::Readable) {
            moment = v.LibrarysOwnRemoval(moment);
        }
        if (moment == nullptr || moment->state != FileState::Readable) {
            return -1;
        }
        const int length = CopyFirstLine(moment->head, line, size);
        try {
            v.lineRead = std::string(line, static_cast<std::size_t>(std::max(length, 0)));
        } catch (...) {
            return -1;
        }
        return length;
    };
    return files;
}

}  // namespace

void ExchangeHistory::Set(ExchangeFile file, long long ms, FileState state, std::string head) {
    std::vector<FileMoment>& moments = files[static_cast<int>(file)];
    if (!moments.empty() && moments.back().state == state && moments.back().head == head) {
        return;
    }
    if (!moments.empty() && moments.back().ms == ms) {
        moments.back() = {ms, state, std::move(head)};
        return;
    }
    moments.push_back({ms, state, std::move(head)});
}

void ExchangeHistory::Add(long long ms, const Snapshot& snapshot) {
    const FileView* views[] = {&snapshot.command, &snapshot.busy, &snapshot.status,
                               &snapshot.reply};
    for (int file = 0; file < 4; ++file) {
        const FileView& view = *views[file];
        Set(static_cast<ExchangeFile>(file), ms, StateOf(view),
            view.present && view.regular ? view.head : std::string());
        files[file].back().lastSeenMs = ms;
    }
}

const FileMoment* ExchangeHistory::At(ExchangeFile file, long long ms) const {
    const std::vector<FileMoment>& moments = Moments(file);
    const auto after =
        std::upper_bound(moments.begin(), moments.end(), ms,
                         [](long long at, const FileMoment& moment) { return at < moment.ms; });
    return after == moments.begin() ? nullptr : &*(after - 1);
}

LibraryRun RunLibrary(const ExchangeHistory& history, long long horizonMs) {
    HistoryView view{history, horizonMs, history.commandMs};
    const ExchangeContext context =
        ShippedContext(kDirectory, ViewFiles(view), [&view](std::chrono::milliseconds delay) {
            view.nowMs += delay.count();
            if (view.nowMs <= view.horizonMs) {
                view.looks.push_back({view.nowMs, {}, {}});
            }
        });
    LibraryRun run;
    // Past the horizon every file answers absent, so the engine ends within ten looks.
    run.result = ExchangeCommand(context, "watched");
    run.looks = std::move(view.looks);
    if (view.beyond) {
        run.ending = LibraryEnding::Unfinished;
        run.endMs = run.looks.empty() ? history.commandMs : run.looks.back().atMs;
        return run;
    }
    run.endMs = view.removedAtMs ? std::min(view.nowMs, *view.removedAtMs) : view.nowMs;
    run.lineRead = std::move(view.lineRead);
    if (view.read) {
        run.ending = LibraryEnding::Read;
    } else {
        run.ending = run.result == QOR_MORVANE_COMMAND_BUSY ? LibraryEnding::BusyStayed
                                                            : LibraryEnding::NoStatus;
    }
    return run;
}

}  // namespace morvane
