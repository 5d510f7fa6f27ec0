// SPDX-License-Identifier: MIT
// The traced builds' record of a call, on a directory in memory: the engine decides exactly as
// without it (the same probes at the same times, the same result and files left), also when
// the trace itself fails, and the line tells each look as the engine took it.
#include "call_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "exchange.h"
#include "memory_exchange.h"
#include "morvane/command_text.h"
#include "morvane/constants.h"
#include "morvane/this_process.h"
#include "morvane/trace_line.h"
#include "param_name.h"

namespace {

using morvane::CallTrace;
using morvane::CommandId;
using morvane::kBusyFileName;
using morvane::kStatusFileName;
using morvane::StatusRead;
using morvane::TracedCall;
using morvane::TracedLook;
using morvane::test::MemoryExchange;
using morvane::test::MemoryFiles;

// The trace's clock is the directory's virtual one.
const MemoryFiles* clockOf = nullptr;
// Works only while clockOf is set: Call points it at its directory before the trace is made and
// resets it after Finish.
std::int64_t VirtualMs() noexcept {
    return clockOf->now();
}

// What one call leaves to compare, copied out because its directory and library are gone once Call
// returns.
struct CallRun {
    int result = 0;
    std::vector<MemoryExchange::Probe> probes;
    int sleeps = 0;
    std::set<std::string> left;
    std::vector<std::string> lines;
};

enum class Tracing { Off, On, Throws, OutOfMemory };

// One call as the exported functions make it.
CallRun Call(CommandId id, const std::function<void(MemoryFiles&)>& arrange, Tracing tracing) {
    MemoryFiles dir;
    MemoryExchange library(dir);
    clockOf = &dir;
    arrange(dir);
    CallRun run;
    CallTrace::Append append = [&](const std::string& path, const std::string& line) {
        EXPECT_EQ(path, "trace.jsonl");
        if (tracing == Tracing::Throws) {
            throw std::runtime_error("disk gone");
        }
        // std::bad_alloc is not a std::runtime_error, so a trace that caught only the kind thrown
        // above would let this one out into the call.
        if (tracing == Tracing::OutOfMemory) {
            throw std::bad_alloc();
        }
        run.lines.push_back(line);
    };
    CallTrace trace(id, tracing == Tracing::Off ? "" : "trace.jsonl", VirtualMs, append);
    EXPECT_EQ(trace.active(), tracing != Tracing::Off);
    morvane::ExchangeContext context = library.Context();
    const auto text = morvane::CommandText(id, "x.lst");
    // Begin comes before Open clears the files, so the looks of that clearing are recorded too;
    // EndOpenLooks then parts them from the looks of the exchange.
    trace.Begin(context, text->c_str());
    if (id == CommandId::Open) {
        morvane::ClearExchangeFilesForOpen(context);
    }
    trace.EndOpenLooks();
    run.result = morvane::ExchangeCommand(context, text->c_str());
    trace.Finish(run.result);
    // Taken after Finish, so a probe or a sleep made while the line is written would show up in
    // the comparison too.
    run.probes = library.probes();
    run.sleeps = library.sleeps();
    run.left = dir.Names();
    clockOf = nullptr;
    return run;
}

// Builds one entry for n looks in a row with the same findings, the first at ms and the last at
// toMs. A negative toMs means a single look, so Look(200, true, {}) spans 200 to 200 with n 1. An
// empty optional stands for a file that the look did not ask about; false means asked and not
// there.
TracedLook Look(std::int64_t ms, std::optional<bool> status, std::optional<bool> busy,
                std::int64_t toMs = -1, std::int64_t n = 1) {
    return TracedLook{ms, toMs < 0 ? ms : toMs, n, status, busy};
}

struct Case {
    const char* name;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
    CommandId id;
    std::function<void(MemoryFiles&)> arrange;
    int result;
    std::vector<TracedLook> openLooks;
    // Empty when the command was not written, as with a busy file at the start or a failing write.
    std::optional<std::int64_t> writtenMs;
    bool busyAtStart;
    std::vector<TracedLook> looks;
    StatusRead statusRead;
    std::string statusLine;
};

const Case kCases[] = {
    {"AnsweredAtOnce",
     CommandId::FileLoad,
     [](MemoryFiles& d) { d.At(1, [](MemoryFiles& m) { m.Put(kStatusFileName, "4\n"); }); },
     4,
     {},
     0,
     false,
     {Look(200, true, {}), Look(400, {}, false)},
     StatusRead::Read,
     "4\n"},
    {"BusyThenAnswered",
     CommandId::FileLoad,
     [](MemoryFiles& d) {
         // The looks at 200 and 400 both find busy and no status, so they fold into one entry with
         // n 2. The status put at 500 is found at 600, and the drop at 700 is seen at 800.
         d.At(1, [](MemoryFiles& m) { m.Put(kBusyFileName, ""); });
         d.At(500, [](MemoryFiles& m) { m.Put(kStatusFileName, "12 ok"); });
         d.At(700, [](MemoryFiles& m) { m.Drop(kBusyFileName); });
     },
     12,
     {},
     0,
     false,
     {Look(200, false, true, 400, 2), Look(600, true, {}), Look(800, {}, false)},
     StatusRead::Read,
     "12 ok"},
    {"NoHost",
     CommandId::Close,
     [](MemoryFiles&) {},
     QOR_MORVANE_FILE_READ_ERROR,
     {},
     0,
     false,
     {Look(200, false, false, 2000, 10)},
     StatusRead::NotRead,
     ""},
    {"BusyAtTheStart",
     CommandId::FileSave,
     [](MemoryFiles& d) { d.Put(kBusyFileName, ""); },
     QOR_MORVANE_COMMAND_BUSY,
     {},
     std::nullopt,
     true,
     {},
     StatusRead::NotRead,
     ""},
    {"FullDisk",
     CommandId::FileSave,
     [](MemoryFiles& d) { d.writeFails = true; },
     QOR_MORVANE_FILE_WRITE_ERROR,
     {},
     std::nullopt,
     false,
     {},
     StatusRead::NotRead,
     ""},
    {"StatusGoneBeforeTheRead",
     CommandId::GetSWVersion,
     [](MemoryFiles& d) {
         d.At(1, [](MemoryFiles& m) { m.Put(kStatusFileName, "66051\n"); });
         // The drop falls between the look at 200, which finds the status, and the read after the
         // look at 400, so the read fails although the status was seen.
         d.At(300, [](MemoryFiles& m) { m.Drop(kStatusFileName); });
     },
     QOR_MORVANE_FILE_READ_ERROR,
     {},
     0,
     false,
     {Look(200, true, {}), Look(400, {}, false)},
     StatusRead::Failed,
     ""},
    {"BusyKeptAfterTheStatus",
     CommandId::FileClearAll,
     [](MemoryFiles& d) {
         // The status is found at 200; from then on only busy is asked about, ten times from 400
         // to 2200. As it stays, the status is left unread.
         d.At(1, [](MemoryFiles& m) {
             m.Put(kBusyFileName, "");
             m.Put(kStatusFileName, "0\n");
         });
     },
     QOR_MORVANE_COMMAND_BUSY,
     {},
     0,
     false,
     {Look(200, true, {}), Look(400, {}, true, 2200, 10)},
     StatusRead::NotRead,
     ""},
    {"OpenAfterAnAbandonedCall",
     CommandId::Open,
     [](MemoryFiles& d) {
         d.Put(kBusyFileName, "");
         d.At(300, [](MemoryFiles& m) { m.Drop(kBusyFileName); });
         // Open clears the files and writes its command at 400, so this status is the answer to
         // it. One put before the clearing would be removed with the leftovers.
         d.At(401, [](MemoryFiles& m) { m.Put(kStatusFileName, "0\n"); });
     },
     0,
     {Look(0, {}, true, 200, 2), Look(400, {}, false)},
     400,
     false,
     {Look(600, true, {}), Look(800, {}, false)},
     StatusRead::Read,
     "0\n"},
};

class CallTraceCase : public ::testing::TestWithParam<Case> {};

TEST_P(CallTraceCase, TheEngineDecidesAsWithoutIt) {
    const Case& c = GetParam();
    const CallRun plain = Call(c.id, c.arrange, Tracing::Off);
    // Pins the untraced run to the case's own result, so that the runs below cannot agree on a
    // wrong one.
    EXPECT_EQ(plain.result, c.result);
    EXPECT_TRUE(plain.lines.empty());
    for (const Tracing tracing : {Tracing::On, Tracing::Throws, Tracing::OutOfMemory}) {
        const CallRun traced = Call(c.id, c.arrange, tracing);
        EXPECT_EQ(traced.result, plain.result);
        EXPECT_EQ(traced.probes, plain.probes);
        EXPECT_EQ(traced.sleeps, plain.sleeps);
        EXPECT_EQ(traced.left, plain.left);
    }
}

TEST_P(CallTraceCase, TheLineTellsEachLook) {
    const Case& c = GetParam();
    const CallRun traced = Call(c.id, c.arrange, Tracing::On);
    // An assert, because lines[0] below needs an element.
    ASSERT_EQ(traced.lines.size(), 1u);
    TracedCall expected;
    expected.pid = morvane::ThisProcessId();
    expected.thread = morvane::ThisThreadId();
    expected.function = morvane::CommandInfoFor(c.id).function;
    // A fresh MemoryFiles names the same directory as the one used in the call, which is gone by
    // now.
    expected.directory = MemoryFiles().dir();
    expected.command = *morvane::CommandText(c.id, "x.lst");
    expected.openLooks = c.openLooks;
    expected.busyAtStart = c.busyAtStart;
    expected.writtenMs = c.writtenMs;
    expected.looks = c.looks;
    expected.statusRead = c.statusRead;
    expected.statusLine = c.statusLine;
    expected.result = c.result;
    // Only sleeps move the virtual clock, so the return time is their number times the interval:
    // ten sleeps of 200 ms with no host give 2000.
    expected.returnedMs = traced.sleeps * morvane::kPollInterval.count();
    EXPECT_EQ(traced.lines[0], morvane::FormatTraceLine(expected));
}

INSTANTIATE_TEST_SUITE_P(Calls, CallTraceCase, ::testing::ValuesIn(kCases),
                         morvane::test::ByName());

}  // namespace
