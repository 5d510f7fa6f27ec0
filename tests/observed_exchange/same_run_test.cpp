// SPDX-License-Identifier: MIT
// The library and the observer on the same hand-made hosts: the library's exchange against the
// host in memory, its sleeps running as late as a loaded machine makes them; the observer on
// what a watch, itself a little late, saw of every change. The observer runs the library's own
// exchange over every timing the library's looks may have had: what it tells is what the caller
// got, or a set of results that holds it, never one other result.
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
using morvane::FileView;
using morvane::LibraryLook;
using morvane::ObservedExchange;
using morvane::Snapshot;
using morvane::test::MemoryExchange;
using morvane::test::MemoryFiles;

constexpr const char* kCommand = "GetSWVersion,003";

// What the host does to one file at a time after the command's write.
struct Step {
    long long ms;
    const char* file;                 // kBusyFileName, kStatusFileName or kCommandFileName
    std::optional<std::string> text;  // written; nothing: removed
    bool inPlace = false;             // the file's time changes, and `text` is added to it
};

struct HostCase {
    const char* name;
    friend void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }
    std::vector<Step> steps;
    int result;                    // what the caller gets
    long long lateMsPerSleep = 0;  // how late the library's sleeps run
    bool certain = true;           // whether what a watch sees tells the result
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
std::vector<LookSeen> LooksOf(const MemoryExchange& library) {
    std::vector<LookSeen> looks;
    for (const MemoryExchange::Probe& probe : library.probes()) {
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

// What a watch on events sees of the directory's changes: a look `watchLateMs` after each
// change (taking in every change up to then), and one every 100 ms while nothing changes, on a
// clock whose 0 is `at` ms before the command's write.
std::vector<std::pair<long long, Snapshot>> Watched(const MemoryFiles& dir, long long at,
                                                    long long watchLateMs, long long untilMs,
                                                    long long starvedUntilMs = 0) {
    constexpr long long kZeroNs = 1'800'000'000'000'000'000;
    const std::vector<MemoryFiles::Change>& changes = dir.changes();
    std::vector<long long> times;
    for (const MemoryFiles::Change& c : changes) {
        times.push_back(c.ms + watchLateMs);
    }
    for (long long t = 0; t <= untilMs; t += 100) {
        times.push_back(t);
    }
    if (starvedUntilMs != 0) {
        // Its last look before the stall came before the command's write.
        for (long long& t : times) {
            t = t >= 0 && t < starvedUntilMs ? starvedUntilMs : t;
        }
        times.push_back(-100);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    std::map<std::string, MemoryFiles::Change> files;
    std::map<std::string, int> lastFile;      // the file each name stood for at the last look
    std::map<std::string, long long> madeMs;  // when the file each name stands for was made
    std::size_t next = 0;
    std::vector<std::pair<long long, Snapshot>> looks;
    for (const long long t : times) {
        Snapshot s;
        bool statusWritten = false;
        for (; next < changes.size() && changes[next].ms <= t; ++next) {
            const MemoryFiles::Change& c = changes[next];
            statusWritten |= c.present && c.name == morvane::kStatusFileName;
            if (c.present && c.name == morvane::kCommandFileName && c.file != lastFile[c.name]) {
                s.command.appeared = true;
                ++s.commandsMade;
            }
            if (c.present && c.file != lastFile[c.name]) {
                madeMs[c.name] = c.ms;
                (c.name == morvane::kBusyFileName ? s.busy.appeared : s.status.appeared) |=
                    c.name != morvane::kCommandFileName;
            }
            lastFile[c.name] = c.present ? c.file : 0;
            files[c.name] = c;
        }
        for (const auto& [name, c] : files) {
            if (!c.present) {
                continue;
            }
            FileView& view = name == morvane::kCommandFileName  ? s.command
                             : name == morvane::kBusyFileName   ? s.busy
                             : name == morvane::kStatusFileName ? s.status
                                                                : s.reply;
            view.present = view.regular = true;
            view.head = c.text;
            view.size = c.text.size();
            view.stamp = "0:" + std::to_string(c.file) + ":" + std::to_string(c.writes);
            view.modifiedNs = kZeroNs + (at + c.ms) * 1'000'000;
            view.createdNs = kZeroNs + (at + madeMs[name]) * 1'000'000;
        }
        s.creationsTold = true;
        // As a watch on events tells it: a command or status written and gone since its last look.
        s.blind =
            (s.command.appeared && !s.command.present) || (statusWritten && !s.status.present);
        s.takenNs = s.startedNs = kZeroNs + (at + t) * 1'000'000;
        looks.emplace_back(at + t, s);
    }
    return looks;
}

// How late the watch sees each change, and a watch that takes no look at all from the command's
// write until `starvedUntilMs` (a loaded machine).
struct WatchCase {
    long long lateMs;
    long long starvedUntilMs = 0;
    std::string Name() const {
        return starvedUntilMs != 0 ? "_WatchStarved" + std::to_string(starvedUntilMs)
                                   : "_WatchLate" + std::to_string(lateMs);
    }
};

class SameRun : public ::testing::TestWithParam<std::tuple<HostCase, WatchCase>> {};

TEST_P(SameRun, TheObserverTellsWhatTheCallerGotOrEveryResultThatHoldsIt) {
    const HostCase& c = std::get<0>(GetParam());
    const WatchCase watch = std::get<1>(GetParam());
    const long long watchLateMs = watch.lateMs;
    MemoryFiles dir;
    MemoryExchange library(dir);
    library.lateMsPerSleep = c.lateMsPerSleep;
    for (const Step& step : c.steps) {
        dir.At(step.ms, [step](MemoryFiles& d) {
            if (step.inPlace) {
                d.Touch(step.file, step.text.value_or(""));
            } else {
                step.text ? d.Put(step.file, *step.text) : d.Drop(step.file);
            }
        });
    }
    const int result = morvane::ExchangeCommand(library.Context(), kCommand);
    EXPECT_EQ(result, c.result) << "the host as written";
    const long long returnedMs = dir.now();

    const long long at = 1000;
    ExchangeObserver observer;
    std::vector<ObservedExchange> ended;
    observer.Observe(0, Snapshot{}, ended);
    for (const auto& [ms, snapshot] :
         Watched(dir, at, watchLateMs, returnedMs + 5000, watch.starvedUntilMs)) {
        observer.Observe(ms, snapshot, ended);
    }
    if (auto last = observer.Finish()) {
        ended.push_back(*last);
    }
    ASSERT_EQ(ended.size(), 1u);
    const ObservedExchange& e = ended[0];
    if (watch.starvedUntilMs == 0) {
        EXPECT_EQ(e.command, kCommand) << "the text the library wrote";
    } else {
        EXPECT_EQ(e.command.rfind(kCommand, 0), 0u)
            << e.command << ": the library's, or the host's";
    }
    ASSERT_TRUE(e.Finished());
    const std::vector<int> possible = e.PossibleResults();
    if (e.incomplete) {
        // The watch knows it missed a file's change, and says so with what it saw.
        EXPECT_FALSE(c.certain) << "a watch this late misses no change of this host";
        // What it missed may have changed the result: never one result the caller did not get.
        EXPECT_TRUE(!e.Certain() || possible.front() == result)
            << "seen in part, told " << e.ResultsText() << ", the caller got " << result;
        return;
    }
    EXPECT_NE(std::find(possible.begin(), possible.end(), result), possible.end())
        << "told " << e.ResultsText() << ", the caller got " << result;
    EXPECT_EQ(e.Certain(), c.certain) << e.ResultsText() << ": " << e.library.uncertainty;
    if (c.lateMsPerSleep == 0 && watchLateMs == 0 && watch.starvedUntilMs == 0 && c.certain) {
        EXPECT_EQ(LooksOf(e), LooksOf(library));
        EXPECT_EQ(e.library.endMs - at, returnedMs);
    }
}

using morvane::kBusyFileName;
using morvane::kCommandFileName;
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
    ::testing::Combine(
        ::testing::Values(
            HostCase{"GoodHost",
                     {{5, kBusyFileName, ""},
                      {100, kStatusFileName, "66051\n"},
                      {110, kBusyFileName, std::nullopt}},
                     66051},
            HostCase{"RemovesItsOwnStatus",
                     {{150, kStatusFileName, "66051\n"}, {250, kStatusFileName, std::nullopt}},
                     -4},
            // After the look that saw the status, before any read the library could make.
            HostCase{"RemovesItsStatusAndTheCommand",
                     {{50, kStatusFileName, "5\n"},
                      {250, kStatusFileName, std::nullopt},
                      {250, kCommandFileName, std::nullopt}},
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
            // The tenth look came 10 ms late; the status 2 ms before it.
            HostCase{"StatusJustBeforeALateTenthLook", {{2008, kStatusFileName, "7\n"}}, 7, 1},
            // Under load: the tenth look 30 ms late, the status 20 ms before it.
            HostCase{"StatusBeforeALoadedTenthLook", {{2010, kStatusFileName, "7\n"}}, 7, 3},
            // Added to 1 ms before the library's read: the watch cannot tell which it read.
            HostCase{"StatusRewrittenJustBeforeALateRead",
                     {{50, kStatusFileName, "1"}, {401, kStatusFileName, "23\n", true}},
                     123,
                     1,
                     false},
            HostCase{"TouchesTheCommandFile",
                     {{30, kCommandFileName, "", true}, {100, kStatusFileName, "6\n"}},
                     6},
            HostCase{"AddsToTheCommandFile",
                     {{30, kCommandFileName, ",ack", true}, {100, kStatusFileName, "6\n"}},
                     6},
            HostCase{"BusyTwiceNeverAStatus",
                     {{5, kBusyFileName, ""},
                      {100, kBusyFileName, std::nullopt},
                      {1700, kBusyFileName, ""},
                      {1900, kBusyFileName, std::nullopt}},
                     -4},
            // Looks 1 ms late each: the seventh, at 1407, no longer finds the busy file.
            HostCase{"BusyGoneJustBeforeALateLook",
                     {{5, kBusyFileName, ""},
                      {1406, kBusyFileName, std::nullopt},
                      {3300, kStatusFileName, "0\n"}},
                     -4,
                     1},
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
        // How late the watch sees each change.
        ::testing::Values(WatchCase{0}, WatchCase{3}, WatchCase{20}, WatchCase{0, 60})),
    [](const ::testing::TestParamInfo<std::tuple<HostCase, WatchCase>>& param) {
        return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).Name();
    });

}  // namespace

namespace {

using morvane::ExchangeFile;
using morvane::ExchangeHistory;
using morvane::LibraryReadings;

// A busy file that comes and goes between every two looks of the library, for hours: each
// look of each reading sees something new, and every reading still ends, and is let go, well.
TEST(Readings, AHostThatFlickersForHoursIsFollowedToItsEnd) {
    ExchangeHistory history;
    history.Set(ExchangeFile::Command, 0, FileState::Readable, kCommand);
    LibraryReadings readings(0);
    constexpr long long kHoldMs = 3LL * 3600 * 1000;
    for (long long ms = 100; ms <= kHoldMs; ms += 200) {
        history.Set(ExchangeFile::Busy, ms,
                    (ms / 200) % 2 == 0 ? FileState::Readable : FileState::Absent);
        readings.Extend(history, ms, false);
    }
    history.Set(ExchangeFile::Status, kHoldMs + 10, FileState::Readable, "0\n");
    history.Set(ExchangeFile::Busy, kHoldMs + 20, FileState::Absent);
    history.Set(ExchangeFile::Status, kHoldMs + 410, FileState::Absent);
    history.Set(ExchangeFile::Command, kHoldMs + 410, FileState::Absent);
    readings.Extend(history, kHoldMs + 5000, false);
    ASSERT_TRUE(readings.Concluded());
    EXPECT_EQ(readings.Run().result, 0);
    EXPECT_GT(readings.Run().looks.size(), 50000u);
}

}  // namespace
