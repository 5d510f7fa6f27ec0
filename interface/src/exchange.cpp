// SPDX-License-Identifier: MIT
#include "exchange.h"

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/constants.h"
#include "morvane/leading_decimal.h"

namespace morvane {

ExchangePaths::ExchangePaths(const std::string& directory)
    : command(directory + kCommandFileName),
      busy(directory + kBusyFileName),
      status(directory + kStatusFileName),
      reply(directory + kReplyFileName) {}

ExchangeContext::ExchangeContext(std::string directory_, const ExchangeFiles& files_,
                                 std::chrono::milliseconds pollInterval_, int lookLimit_,
                                 SleepFunction sleep_)
    : directory(std::move(directory_)),
      paths(directory),
      files(files_),
      pollInterval(pollInterval_),
      lookLimit(lookLimit_),
      sleep(std::move(sleep_)) {}

ExchangeContext ShippedContext(std::string directory, const ExchangeFiles& files,
                               SleepFunction sleep) {
    return {std::move(directory), files, kPollInterval, kLookLimit, std::move(sleep)};
}

namespace {

void Sleep(const ExchangeContext& context) {
    context.sleep(context.pollInterval);
}

FileState Probe(const ExchangeContext& context, const std::string& path) {
    return context.files.probe(context.files.self, path);
}

bool Remove(const ExchangeContext& context, const std::string& path) {
    return context.files.remove(context.files.self, path);
}

}  // namespace

bool HostBusy(const ExchangeContext& context) {
    // Whatever is not a regular file at the busy path is no answer either; treating it as busy
    // keeps the caller from writing a command no host will take.
    return Probe(context, context.paths.busy) != FileState::Absent;
}

bool StatusPresent(const ExchangeContext& context) {
    return Probe(context, context.paths.status) == FileState::Readable;
}

int WriteCommandFile(const ExchangeContext& context, const char* text) {
    return context.files.writeWhole(context.files.self, context.paths.command, text)
               ? QOR_MORVANE_OK
               : QOR_MORVANE_FILE_WRITE_ERROR;
}

int ReadStatus(const ExchangeContext& context) {
    char line[kStatusLineChars + 1];
    const int length =
        context.files.readFirstLine(context.files.self, context.paths.status, line, sizeof line);
    // A status whose first line holds no number (an empty file, "garbage", a lone sign)
    // carries no result at all; it is not a success.
    if (length <= 0 ||
        !HasLeadingDecimal(std::string_view(line, static_cast<std::size_t>(length)))) {
        return QOR_MORVANE_FILE_READ_ERROR;
    }
    return LeadingDecimal(line);
}

void ClearExchangeFiles(const ExchangeContext& context) {
    if (context.directory.empty()) {
        return;
    }
    Remove(context, context.paths.busy);
    Remove(context, context.paths.status);
    Remove(context, context.paths.command);
    Remove(context, context.paths.reply);
}

void ClearExchangeFilesForOpen(const ExchangeContext& context) {
    if (context.directory.empty()) {
        return;
    }
    for (int looks = 0; HostBusy(context) && looks < context.lookLimit; ++looks) {
        Sleep(context);
    }
    ClearExchangeFiles(context);
}

namespace {

ExchangeRun Finished(int result, bool read = false) {
    return {ExchangeRun::Stage::Done, 0, result, read};
}

}  // namespace

ExchangeRun BeginExchange(const ExchangeContext& context, const char* text) {
    if (context.directory.empty()) {
        return Finished(QOR_MORVANE_FILE_WRITE_ERROR);  // no home, no directory: nothing written
    }
    if (HostBusy(context)) {
        return Finished(QOR_MORVANE_COMMAND_BUSY);
    }
    Remove(context, context.paths.command);
    // A status file that survives its removal would be read as the answer to this command.
    if (!Remove(context, context.paths.status)) {
        return Finished(QOR_MORVANE_FILE_WRITE_ERROR);
    }
    Remove(context, context.paths.reply);
    if (WriteCommandFile(context, text) != QOR_MORVANE_OK) {
        return Finished(QOR_MORVANE_FILE_WRITE_ERROR);
    }
    return {};
}

void Look(const ExchangeContext& context, ExchangeRun& run) {
    switch (run.stage) {
        case ExchangeRun::Stage::WaitingForStatus:
            if (StatusPresent(context)) {
                run = {ExchangeRun::Stage::WaitingForBusyGone, 0, 0, false};
                return;
            }
            // A look that sees the busy file starts the count afresh, so a working host is
            // waited for without limit.
            if (HostBusy(context)) {
                run.looks = 0;
            }
            if (++run.looks >= context.lookLimit) {
                run = Finished(QOR_MORVANE_FILE_READ_ERROR);
            }
            return;
        case ExchangeRun::Stage::WaitingForBusyGone:
            // The host may write its status before it drops the busy file.
            if (HostBusy(context)) {
                if (++run.looks >= context.lookLimit) {
                    run = Finished(QOR_MORVANE_COMMAND_BUSY);
                }
                return;
            }
            run = Finished(ReadStatus(context), true);
            Remove(context, context.paths.busy);
            Remove(context, context.paths.status);
            Remove(context, context.paths.command);
            return;
        case ExchangeRun::Stage::Done: return;
    }
}

int ExchangeCommand(const ExchangeContext& context, const char* text) {
    ExchangeRun run = BeginExchange(context, text);
    while (!run.done()) {
        Sleep(context);
        Look(context, run);
    }
    return run.result;
}

}  // namespace morvane
