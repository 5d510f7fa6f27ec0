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

bool ObservedExchange::StatusTooLate() const {
    return statusMs && *statusMs - statusWaitFromMs > kLibraryWaitMs;
}

int ObservedExchange::Result() const {
    if (!statusMs || StatusTooLate()) {
        return QOR_MORVANE_FILE_READ_ERROR;
    }
    const bool busyAtStatus =
        busyMs && *busyMs <= *statusMs && (!busyGoneMs || *busyGoneMs > *statusMs);
    if (busyAtStatus && (!busyGoneMs || *busyGoneMs - *statusMs > kLibraryWaitMs)) {
        return QOR_MORVANE_COMMAND_BUSY;
    }
    if (!HasLeadingDecimal(statusLine)) {
        return QOR_MORVANE_FILE_READ_ERROR;
    }
    return LeadingDecimal(statusLine);
}

void ExchangeObserver::Observe(long long ms, const Snapshot& now,
                               std::vector<ObservedExchange>& ended) {
    const Snapshot before = first_ ? now : last_;
    last_ = now;
    lastMs_ = ms;
    if (first_) {
        first_ = false;
        return;  // what stood there before the watch began belongs to no exchange seen
    }

    // A new write of the command file. The library writes one command per exchange: only the
    // rest of a write seen in part belongs to the exchange under way, a file seen before all of
    // its text was there (its size, taken as it was opened, short of what it holds now) whose
    // text it extends. Any other write, the same text again included, is the next exchange.
    const bool written = now.command.present && now.command.regular &&
                         (!before.command.present || now.command.stamp != before.command.stamp);
    bool begun = false;  // an exchange begun by this snapshot
    if (written) {
        // The host may already have answered what it read: the rest of the write is still the
        // same exchange's.
        const bool sameExchange =
            current_ && !current_->commandGoneMs && before.command.present &&
            before.command.size < now.command.size &&
            current_->command.size() <= now.command.head.size() &&
            now.command.head.compare(0, current_->command.size(), current_->command) == 0;
        if (!sameExchange) {
            if (current_) {
                ended.push_back(*Finish());
            }
            current_ = ObservedExchange{};
            current_->commandMs = ms;
            current_->statusWaitFromMs = ms;
            current_->busyBeforeCommand = before.busy.present;
            lastBusyMs_ = ms;
            begun = true;
        }
        current_->command = now.command.head;
    }
    if (!current_ && now.blind && now.command.appeared) {
        // A command written and removed between two looks: an exchange of which nothing was seen.
        current_ = ObservedExchange{};
        current_->commandMs = ms;
        current_->statusWaitFromMs = ms;
        lastBusyMs_ = ms;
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
                lost.statusWaitFromMs = ms;
                lost.seenUntilMs = ms;
                lost.incomplete = true;
                Conclude(lost);
                ended.push_back(lost);
            }
        }
    } tellUnseen{ended, ms, unseen};
    if (!current_) {
        return;
    }
    ObservedExchange& e = *current_;
    e.incomplete = e.incomplete || now.blind;
    for (const FileView* view : {&now.command, &now.busy, &now.status, &now.reply}) {
        e.sawSpecialFile = e.sawSpecialFile || (view->present && !view->regular);
    }
    if (now.busy.present || now.busy.appeared) {
        lastBusyMs_ = ms;
        if (!e.busyMs) {
            e.busyMs = ms;
        }
    }
    if (!now.busy.present && e.busyMs && !e.busyGoneMs) {
        e.busyGoneMs = ms;  // a busy file that came and went between two snapshots included
    }
    if (now.status.present && now.status.regular && !e.statusGoneMs) {
        // Read again while it is rewritten: a host may write its status in more than one go.
        if (!e.statusMs || now.status.stamp != before.status.stamp) {
            e.statusText = now.status.head;
            e.statusLine = StatusLineRead(now.status.head);
        }
        if (!e.statusMs) {
            e.statusMs = ms;
            // Each look that saw the busy file began the library's wait anew.
            e.statusWaitFromMs = lastBusyMs_;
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

    // Over: the status was read (or, by a watch that fell behind, may have been) and every file
    // the library removes is gone; or the library has given up, on a missing status or on a busy
    // file that outlived it.
    const bool cleared = !now.status.present && !now.busy.present &&
                         (e.statusMs || (e.incomplete && !now.command.present));
    const bool noAnswer =
        !e.statusMs && !now.busy.present && ms - lastBusyMs_ > kLibraryWaitMs + kWatchMarginMs;
    const bool busyOutlived =
        e.statusMs && now.busy.present && ms - *e.statusMs > kLibraryWaitMs + kWatchMarginMs;
    if (cleared || noAnswer || busyOutlived) {
        ended.push_back(*Finish());
    }
}

std::optional<ObservedExchange> ExchangeObserver::Finish() {
    std::optional<ObservedExchange> done = std::move(current_);
    current_.reset();
    if (done) {
        done->seenUntilMs = std::max(done->seenUntilMs, lastMs_);
        Conclude(*done);
    }
    return done;
}

void ExchangeObserver::Conclude(ObservedExchange& exchange) {
    exchange.parsed = ParseCommandText(exchange.command).command;
    exchange.callerResult = exchange.Result();
}

}  // namespace morvane
