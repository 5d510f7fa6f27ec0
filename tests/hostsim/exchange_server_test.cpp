// SPDX-License-Identifier: MIT
// The server played against a scripted client look by look, on the platform held in memory.
#include "exchange_server.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "morvane/constants.h"
#include "param_name.h"

namespace {

using morvane::hostsim::CommandFileStore;
using morvane::hostsim::ExchangeServer;
using morvane::hostsim::HostModel;
using morvane::hostsim::ParseScenario;
using morvane::hostsim::ServeOptions;
using morvane::hostsim::WatchEvent;
using morvane::hostsim::test::MemoryFileStore;
using morvane::hostsim::test::MemoryPlatform;
using morvane::test::MemoryFiles;

constexpr const char* kDir = "/x/tmp/";
const std::string kVersion = std::to_string(morvane::hostsim::kStandInVersion);

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A host serving kDir on `platform`, with the rules of `scenario`.
struct Host {
    Host(MemoryPlatform& platform, const std::string& scenario = {})
        : files(platform.Files(), kDir), model(files, {}) {
        for (const auto& rule : ParseScenario(scenario).rules) {
            options.scenario.AddLast(rule);
        }
        server.emplace(kDir, options, model, platform, log);
    }
    int Run() { return server->Run(); }

    CommandFileStore files;
    HostModel model;
    ServeOptions options;
    std::ostringstream log;
    std::optional<ExchangeServer> server;
};

// What the server did, as "ms step" with a status's first line.
std::vector<std::string> Steps(const MemoryPlatform& platform) {
    std::vector<std::string> steps;
    for (const auto& [ms, what] : platform.steps()) {
        steps.push_back(std::to_string(ms) + " " + FirstLine(what));
    }
    return steps;
}

// What a client sees at a look: "busy", the status's first line, both, or "-".
std::string Sight(const MemoryPlatform& platform) {
    std::string seen;
    if (platform.files().Has(morvane::kBusyFileName)) {
        seen = "busy";
    }
    if (platform.files().Has(morvane::kStatusFileName)) {
        seen +=
            (seen.empty() ? "" : "+") + FirstLine(platform.files().Text(morvane::kStatusFileName));
    }
    return seen.empty() ? "-" : seen;
}

struct ReactionCase {
    std::string name;
    std::string scenario;
    std::vector<std::string> steps;   // the server's, with their times
    std::vector<std::string> sights;  // the client's at looks 1, 2, 3, 4
};

class ServerReaction : public ::testing::TestWithParam<ReactionCase> {};

// The client writes GetSWVersion at look 0 and looks every 200 ms; the host answers as its rule
// says, and drops a busy file it still holds when it is stopped at look 12.
TEST_P(ServerReaction, LookByLook) {
    std::vector<std::string> sights;
    MemoryPlatform platform(kDir, [&](MemoryPlatform& p, int look) {
        if (look == 0) {
            p.WriteCommand("GetSWVersion,003");
        } else if (look <= 4) {
            sights.push_back(Sight(p));
        } else if (look == 12) {
            p.Queue(WatchEvent::Stop);
        }
    });
    Host host(platform, GetParam().scenario);
    EXPECT_EQ(host.Run(), morvane::hostsim::kExitStopped) << host.log.str();
    EXPECT_EQ(Steps(platform), GetParam().steps);
    EXPECT_EQ(sights, GetParam().sights);
    EXPECT_TRUE(platform.stopHandled());
    EXPECT_FALSE(platform.files().Has(morvane::kBusyFileName));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ServerReaction,
    ::testing::Values(
        ReactionCase{"Executed",
                     "",
                     {"0 busy taken", "0 status written: " + kVersion, "0 busy dropped"},
                     {kVersion, kVersion, kVersion, kVersion}},
        ReactionCase{"BusyBeforeTheStatus",
                     "GetSWVersion delay-ms=500",
                     {"0 busy taken", "500 status written: " + kVersion, "500 busy dropped"},
                     {"busy", "busy", kVersion, kVersion}},
        ReactionCase{"Lingering",
                     "GetSWVersion linger-looks=3",
                     {"0 busy taken", "0 status written: " + kVersion, "600 busy dropped"},
                     {"busy+" + kVersion, "busy+" + kVersion, "busy+" + kVersion, kVersion}},
        ReactionCase{"Forced",
                     "GetSWVersion result=-2",
                     {"0 busy taken", "0 status written: -2", "0 busy dropped"},
                     {"-2", "-2", "-2", "-2"}},
        ReactionCase{"NeverAnswered", "GetSWVersion never-answer", {}, {"-", "-", "-", "-"}},
        // The busy file stands over each period alone, the status at the rule's delay.
        ReactionCase{"BusyOverPeriods",
                     "GetSWVersion busy-periods=0-100,500-900 delay-ms=700 result=5",
                     {"0 busy taken", "100 busy dropped", "500 busy taken", "700 status written: 5",
                      "900 busy dropped"},
                     {"-", "-", "busy", "busy+5"}},
        ReactionCase{"BusyOverPeriodsNeverAnswered",
                     "GetSWVersion never-answer busy-periods=100-300,700-900",
                     {"100 busy taken", "300 busy dropped", "700 busy taken", "900 busy dropped"},
                     {"busy", "-", "-", "busy"}},
        ReactionCase{"StatusRemovedWithinABusyPeriod",
                     "GetSWVersion busy-periods=0-300 delay-ms=100 remove-status-ms=250 result=5",
                     {"0 busy taken", "100 status written: 5", "300 busy dropped"},
                     {"busy+5", "-", "-", "-"}},
        ReactionCase{"BusyForever",
                     "GetSWVersion busy-forever",
                     {"0 busy taken", "2400 busy dropped"},
                     {"busy", "busy", "busy", "busy"}}),
    morvane::test::ByName());

TEST(Server, AStopRequestWhileBusyEndsItWithoutAStatus) {
    MemoryPlatform platform(kDir, [](MemoryPlatform& p, int look) {
        if (look == 0) {
            p.WriteCommand("GetSWVersion,003");
        } else if (look == 2) {
            p.Queue(WatchEvent::Stop);
        }
    });
    Host host(platform, "GetSWVersion delay-ms=1000");
    EXPECT_EQ(host.Run(), morvane::hostsim::kExitStopped);
    EXPECT_EQ(Steps(platform), (std::vector<std::string>{"0 busy taken", "400 busy dropped"}));
    EXPECT_FALSE(platform.files().Has(morvane::kStatusFileName));
    EXPECT_TRUE(platform.stopHandled());
}

TEST(Server, ALostDirectoryOrAClaimedOneEndsServing) {
    MemoryPlatform lost(kDir, [](MemoryPlatform& p, int look) {
        if (look == 1) {
            p.Queue(WatchEvent::DirectoryLost);
        }
    });
    Host host(lost);
    EXPECT_EQ(host.Run(), morvane::hostsim::kExitDirectoryLost);
    EXPECT_NE(host.log.str().find("was removed or moved"), std::string::npos) << host.log.str();

    MemoryPlatform served(kDir, [](MemoryPlatform&, int) {});
    served.alreadyServed = true;
    Host second(served);
    EXPECT_EQ(second.Run(), morvane::hostsim::kExitAlreadyServed);
    EXPECT_TRUE(Steps(served).empty());
}

// Two commands written while the host is busy leave two events but only the second text: it
// runs once, and the first is logged as lost.
TEST(Server, EachWriteOfTheCommandFileRunsAtMostOnce) {
    MemoryPlatform platform(kDir, [](MemoryPlatform& p, int look) {
        switch (look) {
            case 0: p.WriteCommand("GetSWVersion,003"); break;
            case 1: p.WriteCommand("Close,002"); break;
            case 2: p.WriteCommand("Open,001"); break;
            case 8: p.Queue(WatchEvent::Stop); break;
            default: break;
        }
    });
    Host host(platform, "GetSWVersion delay-ms=500");
    host.Run();
    const std::string log = host.log.str();
    const auto count = [&](const std::string& word) {
        int found = 0;
        for (auto at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("GetSWVersion,003"), 1) << log;
    EXPECT_EQ(count("Close,002"), 0) << log;
    EXPECT_EQ(count("Open,001"), 1) << log;
    EXPECT_EQ(count("it is lost"), 1) << log;
    EXPECT_TRUE(host.model.sessionOpen());
}

struct ReplayCase {
    std::string name;
    friend void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }
    std::string rules;                  // after a recording's header
    std::vector<std::string> commands;  // one every two looks
    bool strict = true;
    bool allowRepeats = false;
    std::vector<std::string> results;  // each status's first line
    int exit = morvane::hostsim::kExitStopped;
    std::vector<std::string> logged;  // in the log, in this order
};

class StrictReplay : public ::testing::TestWithParam<ReplayCase> {};

// A strict replay answers what the recording holds and refuses the rest with -2, naming the
// rule the command came nearest to; its exit status tells the refusal, and its end the rules
// never used.
TEST_P(StrictReplay, RefusesWhatNoRuleTakes) {
    const ReplayCase& c = GetParam();
    std::vector<std::string> results;
    MemoryPlatform platform(kDir, [&](MemoryPlatform& p, int look) {
        if (look % 2 == 1 && p.files().Has(morvane::kStatusFileName)) {
            results.push_back(FirstLine(p.files().Text(morvane::kStatusFileName)));
            p.files().Drop(morvane::kStatusFileName);
        }
        if (look % 2 == 0 && look / 2 < static_cast<int>(c.commands.size())) {
            p.WriteCommand(c.commands[look / 2]);
        } else if (look == 2 * static_cast<int>(c.commands.size()) + 2) {
            p.Queue(WatchEvent::Stop);
        }
    });
    const auto parsed = ParseScenario(morvane::hostsim::kRecordingHeader + c.rules);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    CommandFileStore files(platform.Files(), kDir);
    HostModel model(files, {});
    ServeOptions options;
    options.scenario = morvane::hostsim::Scenario(parsed.rules);
    options.scenario.AllowRepeats(c.allowRepeats);
    options.strict = c.strict && parsed.strict;
    std::ostringstream log;
    ExchangeServer server(kDir, options, model, platform, log);
    EXPECT_EQ(server.Run(), c.exit) << log.str();
    EXPECT_EQ(results, c.results) << log.str();
    std::size_t at = 0;
    for (const std::string& line : c.logged) {
        at = log.str().find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << log.str();
    }
    if (c.logged.empty()) {
        EXPECT_EQ(log.str().find("strict replay: never used"), std::string::npos) << log.str();
        EXPECT_EQ(log.str().find("strict replay: refused"), std::string::npos) << log.str();
    }
}

const std::string kSession =
    "Open exact=Open,001 times=1 result=0\n"
    "GetSWVersion exact=GetSWVersion,003,ack times=1 result=6\n"
    "Close exact=Close,002 times=1 result=0\n";

INSTANTIATE_TEST_SUITE_P(
    Replay, StrictReplay,
    ::testing::Values(
        ReplayCase{"EveryCommandHeld",
                   kSession,
                   {"Open,001", "GetSWVersion,003,ack", "Close,002"},
                   true,
                   false,
                   {"0", "6", "0"},
                   morvane::hostsim::kExitStopped,
                   {}},
        // The host appended ",ack" to its command file: the caller's own command is no rule's.
        ReplayCase{"ACommandNoRuleTakes",
                   kSession,
                   {"Open,001", "GetSWVersion,003", "Close,002"},
                   true,
                   false,
                   {"0", "-2", "0"},
                   morvane::hostsim::kExitStrictMisses,
                   {"GetSWVersion,003  => -2  strict replay: no rule takes this command; the "
                    "nearest is line 4 (GetSWVersion exact=GetSWVersion,003,ack",
                    "strict replay: refused 1 command that no rule took",
                    "strict replay: never used: line 4 (GetSWVersion"}},
        ReplayCase{"ARuleUsedMoreThanItsTimes",
                   kSession,
                   {"Open,001", "Open,001"},
                   true,
                   false,
                   {"0", "-2"},
                   morvane::hostsim::kExitStrictMisses,
                   {"strict replay: its rule, line 3 (Open exact=Open,001 times=1 result=0), is "
                    "used up",
                    "never used: line 4", "never used: line 5"}},
        ReplayCase{"RepeatsAllowed",
                   kSession,
                   {"Open,001", "Open,001", "GetSWVersion,003,ack", "Close,002"},
                   true,
                   true,
                   {"0", "0", "6", "0"},
                   morvane::hostsim::kExitStopped,
                   {}},
        // Lenient, the host model answers what the recording does not hold, as before.
        ReplayCase{"Lenient",
                   kSession,
                   {"Open,001", "GetSWVersion,003", "Close,002"},
                   false,
                   false,
                   {"0", kVersion, "0"},
                   morvane::hostsim::kExitStopped,
                   {}}),
    morvane::test::ByName());

}  // namespace

// A recorded Open, Close or Clear All that succeeded leaves the model where the real host's
// would be, so the commands the recording does not hold are answered as the real host would.
TEST(Server, AReplayedAnswerMovesTheSessionAsTheRealHostWould) {
    for (const char* scenario : {"Open times=1 result=0", "Open times=1 raw-status=0 ok"}) {
        SCOPED_TRACE(scenario);
        MemoryPlatform platform(kDir, [](MemoryPlatform& p, int look) {
            switch (look) {
                case 0: p.WriteCommand("Open,001"); break;
                case 3: p.files().Drop(morvane::kStatusFileName); break;
                case 4: p.WriteCommand("FileClearAll,009"); break;
                case 8: p.Queue(WatchEvent::Stop); break;
                default: break;
            }
        });
        Host host(platform, scenario);
        host.Run();
        EXPECT_TRUE(host.model.sessionOpen()) << host.log.str();
        EXPECT_EQ(FirstLine(platform.files().Text(morvane::kStatusFileName)), "0")
            << host.log.str();
    }
}

// A host started again while a caller still waits (within the library's two seconds) answers
// the command left for it; one left longer ago has no caller any more and stays unanswered.
TEST(Server, ACommandLeftWithinTheLibrarysWaitIsAnsweredOnStart) {
    for (const long long age : {500LL, 1999LL, 2000LL, 5000LL}) {
        SCOPED_TRACE(age);
        MemoryPlatform platform(kDir, [](MemoryPlatform& p, int look) {
            if (look == 3) {
                p.Queue(WatchEvent::Stop);
            }
        });
        platform.LeaveCommand("GetSWVersion,003", age);
        Host host(platform);
        host.Run();
        EXPECT_EQ(platform.files().Has(morvane::kStatusFileName), age < 2000) << host.log.str();
    }
}

// Windows path rules on any machine: either separator ends a folder; under POSIX rules '\' is
// part of a name.
TEST(PathStyle, ExchangeFilesAreKnownByThePlatformsSeparators) {
    struct Case {
        morvane::PathRules style;
        std::string path;
        bool exchangeFile;
    };
    const std::string status = morvane::kStatusFileName;
    const Case cases[] = {
        {morvane::kWindowsPaths, "C:\\mva\\tmp\\" + status, true},
        {morvane::kWindowsPaths, "C:\\mva\\tmp/" + status, true},
        {morvane::kWindowsPaths, "C:\\mva\\tmp\\sub\\" + status, false},
        {morvane::kWindowsPaths, "C:\\mva\\tmpx\\" + status, false},
        {morvane::kPosixPaths, "C:\\mva\\tmp\\" + status, false},
    };
    for (const Case& c : cases) {
        MemoryFiles memory("C:\\mva\\tmp\\", c.style);
        MemoryFileStore disk(memory);
        const CommandFileStore files(disk, "C:\\mva\\tmp\\");
        EXPECT_EQ(files.IsExchangeFile(c.path), c.exchangeFile) << c.path;
    }
    EXPECT_EQ(morvane::NameOf("a\\b/c.lst", morvane::kWindowsPaths), "c.lst");
    EXPECT_EQ(morvane::ParentOf("a\\b\\c.lst", morvane::kWindowsPaths), "a\\b");
    EXPECT_EQ(morvane::ParentOf("\\c.lst", morvane::kWindowsPaths), "\\");
    EXPECT_EQ(morvane::NameOf("a\\b.lst", morvane::kPosixPaths), "a\\b.lst");
}

// Every spelling of `name` Windows takes for it: each letter in either case.
std::vector<std::string> EveryCase(const std::string& name) {
    std::vector<std::string> spellings{""};
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        std::vector<std::string> longer;
        for (const std::string& start : spellings) {
            longer.push_back(start + static_cast<char>(letter ? (c | 0x20) : c));
            if (letter) {
                longer.push_back(start + static_cast<char>(c & ~0x20));
            }
        }
        spellings = std::move(longer);
    }
    return spellings;
}

// Under Windows path rules the four exchange files are one file by every spelling Windows
// takes for it: any case of each letter, after either separator, with trailing dots and
// spaces. The host refuses each as an output and as an input with -3 and writes nothing. Under
// POSIX rules only the exact name is one.
TEST(PathStyle, EverySpellingOfAnExchangeFileIsRefusedUnderWindowsRules) {
    MemoryFiles memory("C:\\mva\\tmp\\", morvane::kWindowsPaths);
    MemoryFileStore disk(memory);
    CommandFileStore files(disk, "C:\\mva\\tmp\\");
    HostModel model(files, {});
    ASSERT_EQ(model.Execute("Open,001").code, 0);
    int spellings = 0;
    std::vector<std::string> taken;  // the first few spellings the host did not refuse
    for (const char* name : {morvane::kCommandFileName, morvane::kBusyFileName,
                             morvane::kStatusFileName, morvane::kReplyFileName}) {
        for (const std::string& spelled : EveryCase(name)) {
            for (const char* separator : {"\\", "/"}) {
                for (const char* tail : {"", ".", " ", ". .", "..."}) {
                    const std::string path =
                        std::string("C:\\mva\\tmp") + separator + spelled + tail;
                    ++spellings;
                    const int save = model.Execute("FileSave,005," + path).code;
                    const int load = model.Execute("FileLoad,004," + path).code;
                    if ((!files.IsExchangeFile(path) || save != -3 || load != -3) &&
                        taken.size() < 5) {
                        taken.push_back(path + ": save " + std::to_string(save) + ", load " +
                                        std::to_string(load));
                    }
                }
            }
        }
    }
    EXPECT_EQ(spellings, 2 * 5 * (256 + 512 + 2048 + 1024));
    EXPECT_TRUE(taken.empty()) << ::testing::PrintToString(taken);
    EXPECT_TRUE(memory.changes().empty());
    EXPECT_EQ(memory.writes(), 0);

    // Other names, and the same names under POSIX rules, are files like any other.
    for (const char* other : {"C:\\mva\\tmp\\__MV_cmd.txtx", "C:\\mva\\tmp\\__MV_cmd.tx",
                              "C:\\mva\\tmp\\x__MV_cmd.txt", "C:\\mva\\tmp\\ __MV_cmd.txt",
                              "C:\\mva\\tmp\\.__MV_cmd.txt", "C:\\mva\\tmp\\__MV_cmd.txt\\x"}) {
        EXPECT_FALSE(files.IsExchangeFile(other)) << other;
    }
    MemoryFiles posixMemory("/x/tmp/");
    MemoryFileStore posix(posixMemory);
    const CommandFileStore posixFiles(posix, "/x/tmp/");
    EXPECT_TRUE(posixFiles.IsExchangeFile("/x/tmp/__MV_cmd.txt"));
    for (const char* other : {"/x/tmp/__MV_CMD.TXT", "/x/tmp/__mv_cmd.txt", "/x/tmp/__MV_cmd.txt.",
                              "/x/tmp/__MV_cmd.txt "}) {
        EXPECT_FALSE(posixFiles.IsExchangeFile(other)) << other;
    }
}
