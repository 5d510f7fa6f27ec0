// SPDX-License-Identifier: MIT
// The ten exported functions: each binds the fixed exchange settings and runs one command. The
// traced builds (MORVANE_TRACED) also note each call in the file MORVANE_TRACE names; the
// shipped library is compiled without it and reads no environment at all.
#include <mutex>
#include <string>
#include <thread>

#include "QorSLIMbusMorvane_IF.h"
#include "exchange.h"
#include "morvane/command_text.h"
#include "morvane/constants.h"
#include "morvane/directory_lock.h"
#include "morvane/exchange_dir.h"
#include "platform_files.h"
#include "ticket_lock.h"
#ifdef MORVANE_TRACED
#include "call_trace.h"
#endif

using morvane::CommandId;

namespace {

// The exchange files are shared by every caller: threads of one process take turns in the order
// they came, then processes take turns at the directory.
morvane::TicketLock threadTurns;

// A child forked while another thread was inside a call starts with every turn free.
void RegisterForkHandlers() {
    static const bool registered = [] {
        morvane::OnFork([] { threadTurns.beforeFork(); }, [] { threadTurns.afterForkInParent(); },
                        [] { threadTurns.afterForkInChild(); });
        return true;
    }();
    (void)registered;
}

morvane::ExchangeContext FixedContext() {
    return morvane::ShippedContext(
        morvane::FixedExchangeDir(), morvane::os::PlatformFiles(),
        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); });
}

#ifdef MORVANE_TRACED
using Trace = morvane::CallTrace;
#else
// Compiled away: the shipped library keeps no trace.
struct Trace {
    static Trace ForThisProcess(CommandId) noexcept { return {}; }
    void Refused(std::string (*)()) noexcept {}
    void Begin(morvane::ExchangeContext&, const char*) noexcept {}
    void EndOpenLooks() noexcept {}
    void Finish(int) noexcept {}
};
#endif

int Exchange(CommandId id, const char* path, int address, Trace& trace) noexcept {
    try {
        morvane::CommandBuffer text{};
        if (!morvane::FormatCommandText(id, path, address, text)) {
            trace.Refused(morvane::FixedExchangeDir);
            return QOR_MORVANE_INVALID_VALUE;
        }
        // Everything that needs memory is done before a file is touched.
        morvane::ExchangeContext context = FixedContext();
        trace.Begin(context, text.data());
        RegisterForkHandlers();
        const std::lock_guard<morvane::TicketLock> turn(threadTurns);
        const morvane::DirectoryLock processTurn(context.directory);
        if (id == CommandId::Open) {
            morvane::ClearExchangeFilesForOpen(context);
        }
        trace.EndOpenLooks();
        return morvane::ExchangeCommand(context, text.data());
    } catch (...) {
        // Out of memory or out of thread resources, before anything was written: nothing
        // reached the host.
        return QOR_MORVANE_FILE_WRITE_ERROR;
    }
}

int RunCommand(CommandId id, const char* path = nullptr, int address = 0) noexcept {
    Trace trace = Trace::ForThisProcess(id);
    const int result = Exchange(id, path, address, trace);
    trace.Finish(result);
    return result;
}

}  // namespace

extern "C" {

int QOR_MORVANE_CALL QorSLIMbusMVOpen(void) {
    return RunCommand(CommandId::Open);
}

int QOR_MORVANE_CALL QorSLIMbusMVClose(void) {
    return RunCommand(CommandId::Close);
}

int QOR_MORVANE_CALL QorSLIMbusMVGetSWVersion(void) {
    return RunCommand(CommandId::GetSWVersion);
}

int QOR_MORVANE_CALL QorSLIMbusMVGetDLLVersion(void) {
    return morvane::kLibraryVersion;
}

int QOR_MORVANE_CALL QorSLIMbusMVFileLoad(const char* path) {
    return RunCommand(CommandId::FileLoad, path);
}

int QOR_MORVANE_CALL QorSLIMbusMVFileSave(const char* path) {
    return RunCommand(CommandId::FileSave, path);
}

int QOR_MORVANE_CALL QorSLIMbusMVFileAppend(const char* path) {
    return RunCommand(CommandId::FileAppend, path);
}

int QOR_MORVANE_CALL QorSLIMbusMVFileCSVImport(const char* path, int logicalAddress) {
    return RunCommand(CommandId::FileCSVImport, path, logicalAddress);
}

int QOR_MORVANE_CALL QorSLIMbusMVFileXMLExport(const char* path) {
    return RunCommand(CommandId::FileXMLExport, path);
}

int QOR_MORVANE_CALL QorSLIMbusMVFileClearAll(void) {
    return RunCommand(CommandId::FileClearAll);
}

}  // extern "C"
