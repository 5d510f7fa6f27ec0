// SPDX-License-Identifier: MIT
#include "morvane/exchange_observer.h"

#include <algorithm>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/constants.h"
#include "morvane/leading_decimal.h"

namespace morvane {

std::string FirstLineOf(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) {
        line.pop_back();
    }
    return line;
}

std::string StatusLineRead(const std::string& text) {
    return FirstLineOf(text.substr(0, kStatusLineChars));
}

std::string ObservedExchange::ResultsText() const {
    std::string text;
    for (const int result : PossibleResults()) {
        text += (text.empty() ? "" : " or ") + std::to_string(result);
    }
    return text;
}

std::optional<long long> ObservedExchange::FirstAnswerMs() const {
    std::optional<long long> first = busyMs;
    if (statusMs && (!first || *statusMs < *first)) {
        first = statusMs;
    }
    if (!first) {
        return std::nullopt;
    }
    return *first - commandMs;
}

ExchangeHistory HistoryOf(const ObservedExchange& e) {
    ExchangeHistory history;
    history.commandMs = e.commandMs;
    const auto life = [&](ExchangeFile file, const std::optional<long long>& from,
                          const std::optional<long long>& to, const std::string& head) {
        history.Set(file, e.commandMs, FileState::Absent);
        if (from) {
            history.Set(file, std::max(*from, e.commandMs), FileState::Readable, head);
        }
        if (from && to) {
            // A file gone at a look's very time was still there for it: the library's own
            // removals follow its read.
            history.Set(file, std::max(*to, e.commandMs) + 1, FileState::Absent);
        }
    };
    life(ExchangeFile::Command, e.commandMs, e.commandGoneMs, e.command);
    if (e.busyPeriods.empty()) {
        life(ExchangeFile::Busy, e.busyMs, e.busyGoneMs, {});
    } else {
        history.Set(ExchangeFile::Busy, e.commandMs, FileState::Absent);
        for (const ObservedExchange::BusyPeriod& period : e.busyPeriods) {
            history.Set(ExchangeFile::Busy, std::max(period.fromMs, e.commandMs),
                        FileState::Readable);
            if (period.untilMs) {
                history.Set(ExchangeFile::Busy, std::max(*period.untilMs, e.commandMs) + 1,
                            FileState::Absent);
            }
        }
    }
    life(ExchangeFile::Status, e.statusMs, e.statusGoneMs,
         e.statusText.empty() ? e.statusLine : e.statusText);
    life(ExchangeFile::Reply, e.replyMs, e.replyGoneMs, {});
    return history;
}

bool HostRemovedStatus(const ObservedExchange& e) {
    const LibraryRun& run = e.library;
    return e.statusGoneMs &&
           ((run.ending == LibraryEnding::Read && !run.lineRead) ||
            (run.ending == LibraryEnding::NoStatus && *e.statusGoneMs <= run.endMs));
}

void ConcludeMade(ObservedExchange& e) {
    // Made whole: known at least until its last file's last change.
    const ExchangeHistory history = HistoryOf(e);
    long long knownUntil = e.seenUntilMs;
    for (const std::vector<FileMoment>& moments : history.files) {
        if (!moments.empty()) {
            knownUntil = std::max(knownUntil, moments.back().ms);
        }
    }
    ExchangeObserver::Conclude(e, RunLibrary(history, knownUntil));
}

bool ExchangeObserver::SameFile(const FileView& a, const FileView& b) {
    // The stamp begins with the file's identity, its volume and index, before its size and time.
    const auto identity = [](const std::string& stamp) {
        const std::size_t first = stamp.find(':');
        return first == std::string::npos ? stamp : stamp.substr(0, stamp.find(':', first + 1));
    };
    return identity(a.stamp) == identity(b.stamp);
}

long long ExchangeObserver::WrittenAtMs(long long ms, long long previousMs, const Snapshot& before,
                                        const Snapshot& now, long long fileNs) {
    // The library's looks follow its write of the command, which the watch sees a little later,
    // and a starved watch much later: the file's own modification time says when it was. It is
    // never after the snapshot, nor before the looks of the one that did not show it yet began
    // (not that one's end: a file made while it looked at the others was made before its end).
    if (fileNs == 0 || now.takenNs == 0) {
        return ms;
    }
    long long writtenNs = std::min(fileNs, now.takenNs);
    if (before.startedNs != 0) {
        writtenNs = std::max(writtenNs, before.startedNs);
    }
    // In whole ms, as the watch's clock counts: the library's looks may be taken a little
    // earlier than this puts them (LookTiming::earlyMs).
    const long long agoMs = (now.takenNs - writtenNs) / 1000000;
    const long long earliest = before.startedNs != 0 ? ms - agoMs : std::min(previousMs, ms);
    return std::clamp(ms - agoMs, earliest, ms);
}

long long ExchangeObserver::WrittenSinceMs(long long ms, long long previousMs,
                                           const Snapshot& before, const Snapshot& now) {
    const long long writtenMs = WrittenAtMs(ms, previousMs, before, now, now.command.modifiedNs);
    // Without the file's own time, the write came at any time since the last look.
    if (now.command.modifiedNs == 0 || now.takenNs == 0) {
        return std::min(previousMs + 1, writtenMs);
    }
    // A file made before its last write was written to again, by the host perhaps, after the
    // library: the library's write, and its looks, may have come as early as the making. Where
    // the platform does not tell a file's making, the last write it is.
    const long long madeNs = now.command.createdNs;
    if (madeNs == 0 || madeNs >= now.command.modifiedNs) {
        return writtenMs;
    }
    return std::min(WrittenAtMs(ms, previousMs, before, now, madeNs), writtenMs);
}

void ExchangeObserver::Begin(long long ms, long long sinceMs) {
    current_ = ObservedExchange{};
    current_->commandMs = ms;
    history_ = ExchangeHistory{};
    history_.commandMs = ms;
    readings_ = std::make_unique<LibraryReadings>(ms, LookTiming{}, sinceMs);
}

bool ExchangeObserver::TakeCommandWrite(long long ms, long long previousMs, const Snapshot& before,
                                        const Snapshot& now, std::vector<ObservedExchange>& ended) {
    // A new write of the command file. The library writes one command per exchange, in one go,
    // into a file it has made anew (it removes the last one first): the only part of its write
    // a watch can see is the empty file before it. A host may touch the file or add to it while
    // the call is under way: that is still the one exchange, with the text the library wrote
    // (where the platform does not tell a file's making, only a text that grew tells a host's
    // change from the next call's command). Any other write, the same text again included, is
    // the next exchange.
    const bool written = now.command.present && now.command.regular &&
                         (!before.command.present || now.command.stamp != before.command.stamp);
    if (written) {
        const bool madeAnew = now.command.appeared || !before.command.present ||
                              !SameFile(before.command, now.command);
        const bool extends =
            current_ && !current_->commandGoneMs && before.command.present &&
            current_->command.size() <= now.command.head.size() &&
            now.command.head.compare(0, current_->command.size(), current_->command) == 0;
        // A file stamped as it was opened, before the library's text came.
        const bool restOfTheWrite = extends && (current_->command.empty() ||
                                                before.command.size < before.command.head.size());
        const bool changedByTheHost =
            extends && !madeAnew && !current_->Finished() &&
            (now.creationsTold || now.command.head.size() > current_->command.size());
        if (restOfTheWrite) {
            current_->command = now.command.head;
        } else if (changedByTheHost) {
            current_->commandChangedTo = now.command.head;
        } else {
            if (current_) {
                ended.push_back(
                    *Finish(WrittenAtMs(ms, previousMs, before, now, now.command.modifiedNs)));
            }
            Begin(WrittenAtMs(ms, previousMs, before, now, now.command.modifiedNs),
                  WrittenSinceMs(ms, previousMs, before, now));
            if (now.command.modifiedNs != 0 && now.takenNs != 0) {
                current_->commandSystemMs = std::min(now.command.modifiedNs, now.takenNs) / 1000000;
            }
            current_->busyBeforeCommand = before.busy.present;
            current_->command = now.command.head;
            return true;
        }
    }
    return false;
}

void ExchangeObserver::TakeFiles(ObservedExchange& e, long long ms, const Snapshot& before,
                                 const Snapshot& now) {
    e.incomplete = e.incomplete || now.blind;
    for (const FileView* view : {&now.command, &now.busy, &now.status, &now.reply}) {
        e.sawSpecialFile = e.sawSpecialFile || (view->present && !view->regular);
    }
    if (now.busy.present || now.busy.appeared) {
        if (!e.busyMs) {
            // Made before the status's write, which a snapshot before this one may have seen.
            e.busyMs = now.busyBeforeStatus && e.statusMs ? std::min(ms, *e.statusMs) : ms;
        }
        if (e.busyPeriods.empty() || e.busyPeriods.back().untilMs) {
            e.busyPeriods.push_back({e.busyPeriods.empty() ? *e.busyMs : ms, std::nullopt});
        }
    }
    if (!now.busy.present && e.busyMs && !e.busyGoneMs) {
        e.busyGoneMs = ms;  // a busy file that came and went between two snapshots included
    }
    if (!now.busy.present && !e.busyPeriods.empty() && !e.busyPeriods.back().untilMs) {
        e.busyPeriods.back().untilMs = ms;
    }
    if (now.status.present && now.status.regular && !e.statusGoneMs) {
        // Read again while it is rewritten: a host may write its status in more than one go.
        if (!e.statusMs || now.status.stamp != before.status.stamp) {
            e.statusText = now.status.head;
            e.statusLine = StatusLineRead(now.status.head);
        }
        if (!e.statusMs) {
            e.statusMs = ms;
        }
    } else if (e.statusMs && !now.status.present && !e.statusGoneMs) {
        e.statusGoneMs = ms;
    }
    if (!now.command.present && !e.commandGoneMs) {
        e.commandGoneMs = ms;
    }
    if (now.reply.present && now.reply.regular) {
        e.replySize = now.reply.size;
    }
    if ((now.reply.present || now.reply.appeared) && !e.replyMs) {
        e.replyMs = ms;
    }
    if (!now.reply.present && e.replyMs && !e.replyGoneMs) {
        e.replyGoneMs = ms;
    }
    e.seenUntilMs = ms;
}

void ExchangeObserver::FollowTheLibrary(long long ms, const Snapshot& now,
                                        std::vector<ObservedExchange>& ended) {
    ObservedExchange& e = *current_;
    // The library's run over what has been seen: once every reading of it has ended, the
    // exchange has the result a caller got (or the results it may have got).
    if (!e.Finished()) {
        history_.Add(ms, now);
        readings_->Extend(history_, ms, false);
        if (readings_->Concluded()) {
            e.library = readings_->Run();
        }
    }
    const bool allGone = !now.command.present && !now.status.present && !now.busy.present;
    if (!e.Finished()) {
        if (e.incomplete && allGone) {
            // The watch fell behind, and the library has removed its files: it is over, though
            // what it read was not seen.
            ended.push_back(*Finish());
        }
        return;
    }
    const bool cleared = !now.status.present && !now.busy.present;
    if ((e.library.ending == LibraryEnding::Read && cleared) ||
        ms - e.library.endMs >= kLibraryWaitMs) {
        ended.push_back(*Finish());
    }
}

void ExchangeObserver::Observe(long long ms, const Snapshot& now,
                               std::vector<ObservedExchange>& ended) {
    const Snapshot before = first_ ? now : last_;
    const long long previousMs = first_ ? ms : lastMs_;
    last_ = now;
    lastMs_ = ms;
    if (first_) {
        first_ = false;
        return;  // what stood there before the watch began belongs to no exchange seen
    }
    bool begun = TakeCommandWrite(ms, previousMs, before, now, ended);
    if (!current_ && now.blind && now.command.appeared) {
        // A command written and removed between two looks: an exchange of which nothing was seen.
        Begin(ms, ms);
        begun = true;
    }
    // Each command file made is an exchange: those made beyond the ones begun came and went
    // unseen. A file seen before its event was read leaves one made owing, no more.
    madeOwing_ = std::max(-1, madeOwing_ + now.commandsMade - (begun ? 1 : 0));
    const int unseen = std::max(0, madeOwing_);
    madeOwing_ -= unseen;
    // Told after the exchange that this snapshot ends, if it ends one.
    struct Unseen {
        std::vector<ObservedExchange>& ended;
        long long ms;
        int count;
        ~Unseen() {
            for (; count > 0; --count) {
                ObservedExchange lost;
                lost.commandMs = ms;
                lost.seenUntilMs = ms;
                lost.incomplete = true;
                ExchangeHistory none;
                none.commandMs = ms;
                Conclude(lost, RunLibrary(none, ms));
                ended.push_back(lost);
            }
        }
    } tellUnseen{ended, ms, unseen};
    if (!current_) {
        return;
    }
    TakeFiles(*current_, ms, before, now);
    FollowTheLibrary(ms, now, ended);
}

std::optional<ObservedExchange> ExchangeObserver::Finish(std::optional<long long> callEndedMs) {
    std::optional<ObservedExchange> done = std::move(current_);
    current_.reset();
    if (done) {
        done->seenUntilMs = std::max(done->seenUntilMs, lastMs_);
        if (!done->Finished() && readings_) {
            readings_->Extend(history_, callEndedMs.value_or(lastMs_), callEndedMs.has_value());
            done->library = readings_->Run();
        }
        Conclude(*done, done->library);
    }
    readings_.reset();
    return done;
}

void ExchangeObserver::Conclude(ObservedExchange& exchange, const LibraryRun& run) {
    exchange.parsed = ParseCommandText(exchange.command).command;
    exchange.library = run;
    exchange.callerResult = run.result;
}

}  // namespace morvane
