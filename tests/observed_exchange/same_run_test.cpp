// SPDX-License-Identifier: MIT
// The library and the observer on the same hand-made hosts: the library's exchange against the
// host in memory, the observer on what a watch would have seen of it. Both must give the same
// result from the same looks, for the observer runs the library's own exchange.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "exchange.h"
#include "memory_exchange.h"
#include "morvane/constants.h"
#include "morvane/exchange_observer.h"
#include "param_name.h"

namespace {

using morvane::ExchangeObserver;
using morvane::FileState;
using morvane::LibraryLook;
using morvane::ObservedExchange;
using morvane::Snapshot;
using morvane::test::MemoryExchange;

constexpr const char* kCommand = "GetSWVersion,003";

// What the host does to one file at a time after the command's write.
struct Step {
    long long ms;
    const char* file;                 // kBusyFileName or kStatusFileName
    std::optional<std::string> text;  // written; nothing: removed
};

struct HostCase {
    const char* name;
    friend void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }
    std::vector<Step> steps;
    int result;  // what the caller gets
};

struct LookSeen {
    long long ms;
    std::optional<bool> status, busy;
    bool operator==(const LookSeen& o) const {
        return ms == o.ms && status == o.status && busy == o.busy;
    }
    friend void PrintTo(const LookSeen& l, std::ostream* out) {
        *out << l.ms << (l.status ? (*l.status ? " status" : " no-status") : "")
             << (l.busy ? (*l.busy ? " busy" : " no-busy") : "");
    }
};

// The library's looks, from the probes it made after writing its command.
std::vector<LookSeen> LooksOf(const MemoryExchange& dir) {
    std::vector<LookSeen> looks;
    for (const MemoryExchange::Probe& probe : dir.probes()) {
        if (probe.ms == 0) {
            continue;  // before the command: the busy file that would refuse the call
        }
        if (looks.empty() || looks.back().ms != probe.ms) {
            looks.push_back({probe.ms, {}, {}});
        }
        if (probe.name == morvane::kStatusFileName) {
            looks.back().status = probe.state == FileState::Readable;
        } else if (probe.name == morvane::kBusyFileName) {
            looks.back().busy = probe.state != FileState::Absent;
        }
    }
    return looks;
}

std::vector<LookSeen> LooksOf(const ObservedExchange& e) {
    std::vector<LookSeen> looks;
    for (const LibraryLook& look : e.library.looks) {
        looks.push_back({look.atMs - e.commandMs, look.status, look.busy});
    }
    return looks;
}

class SameRun : public ::testing::TestWithParam<HostCase> {};

TEST_P(SameRun, LibraryAndObserverGetTheSameResultFromTheSameLooks) {
    const HostCase& c = GetParam();
    MemoryExchange dir;
    for (const Step& step : c.steps) {
        dir.At(step.ms, [step](MemoryExchange& d) {
            step.text ? d.Put(step.file, *step.text) : d.Drop(step.file);
        });
    }
    const int result = morvane::ExchangeCommand(dir.Context(), kCommand);
    EXPECT_EQ(result, c.result);
    const long long returnedMs = dir.now();

    // What a watch sees: the command at 1000 on its clock, each step of the host, and the
    // library's removals when it returned (if it read a status).
    std::map<long long, std::map<std::string, std::optional<std::string>>> changes;
    for (const Step& step : c.steps) {
        changes[step.ms][step.file] = step.text;
    }
    if (!dir.Has(morvane::kCommandFileName)) {
        for (const char* name :
             {morvane::kBusyFileName, morvane::kStatusFileName, morvane::kCommandFileName}) {
            changes[returnedMs + 1][name] = std::nullopt;
        }
    }
    const long long at = 1000;
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    std::map<std::string, std::optional<std::string>> files{{morvane::kCommandFileName, kCommand}};
    const auto snapshot = [&] {
        Snapshot s;
        for (const auto& [name, text] : files) {
            if (!text) {
                continue;
            }
            morvane::FileView& view = name == morvane::kCommandFileName ? s.command
                                      : name == morvane::kBusyFileName  ? s.busy
                                                                        : s.status;
            view.present = view.regular = true;
            view.head = *text;
            view.size = text->size();
            view.stamp = name + *text;
        }
        return s;
    };
    observer.Observe(at, snapshot(), ended);
    for (const auto& [ms, step] : changes) {
        for (const auto& [name, text] : step) {
            files[name] = text;
        }
        observer.Observe(at + ms, snapshot(), ended);
    }
    observer.Observe(at + returnedMs + 5000, snapshot(), ended);
    if (auto last = observer.Finish()) {
        ended.push_back(*last);
    }
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].callerResult, result);
    EXPECT_EQ(ended[0].library.endMs - at, returnedMs);
    EXPECT_EQ(LooksOf(ended[0]), LooksOf(dir));
    EXPECT_FALSE(LooksOf(dir).empty());
}

using morvane::kBusyFileName;
using morvane::kStatusFileName;
const std::string kUtf16Version(
    "6\0"
    "6\0"
    "0\0"
    "5\0"
    "1\0",
    10);

INSTANTIATE_TEST_SUITE_P(
    Hosts, SameRun,
    ::testing::Values(
        HostCase{"GoodHost",
                 {{5, kBusyFileName, ""},
                  {100, kStatusFileName, "66051\n"},
                  {110, kBusyFileName, std::nullopt}},
                 66051},
        HostCase{"RemovesItsOwnStatus",
                 {{150, kStatusFileName, "66051\n"}, {250, kStatusFileName, std::nullopt}},
                 -4},
        HostCase{"StatusLongAfterTheBusyFileWent",
                 {{5, kBusyFileName, ""},
                  {500, kBusyFileName, std::nullopt},
                  {2350, kStatusFileName, "0\n"}},
                 -4},
        HostCase{"StatusAfterTenLooksWithoutBusy", {{2100, kStatusFileName, "0\n"}}, -4},
        HostCase{"BusyKept2100MsAfterTheStatus",
                 {{5, kBusyFileName, ""},
                  {100, kStatusFileName, "0\n"},
                  {2200, kBusyFileName, std::nullopt}},
                 0},
        HostCase{"BusyOutlivesTheLibrarysWait",
                 {{5, kBusyFileName, ""},
                  {100, kStatusFileName, "0\n"},
                  {2300, kBusyFileName, std::nullopt}},
                 -6},
        HostCase{"StatusAtExactlyTheTenthLook", {{2000, kStatusFileName, "7\n"}}, 7},
        HostCase{"StatusJustAfterTheTenthLook", {{2001, kStatusFileName, "7\n"}}, -4},
        // The late-by-one host answers with what was meant for the command before.
        HostCase{"LateByOne", {{50, kStatusFileName, "0\n"}}, 0},
        HostCase{"BusyRestartsTheWait",
                 {{50, kBusyFileName, ""},
                  {900, kBusyFileName, std::nullopt},
                  {2600, kStatusFileName, "3\n"}},
                 3},
        HostCase{"BusyRestartsTheWaitButNotForLong",
                 {{50, kBusyFileName, ""},
                  {900, kBusyFileName, std::nullopt},
                  {2601, kStatusFileName, "3\n"}},
                 -4},
        HostCase{"Utf16Status", {{50, kStatusFileName, kUtf16Version}}, 6},
        HostCase{"ByteOrderMark",
                 {{50, kStatusFileName,
                   "\xEF\xBB\xBF"
                   "0\n"}},
                 -4},
        HostCase{"StatusRewrittenBeforeTheRead",
                 {{5, kBusyFileName, ""},
                  {100, kStatusFileName, "1\n"},
                  {300, kStatusFileName, "2\n"},
                  {350, kBusyFileName, std::nullopt}},
                 2}),
    morvane::test::ByName());

}  // namespace
