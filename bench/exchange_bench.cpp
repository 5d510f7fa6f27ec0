// SPDX-License-Identifier: MIT
// Measures one exchange end to end against the stand-in host: the library's wall time against
// the exchange's floor of two polls, the library's CPU time, and the stand-in's reaction time
// and idle CPU. Run with `make bench`.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/constants.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's samples in call order. Of 25 values it gives
// the 13th smallest; of 50 the 26th, the upper of the two middle ones, with no averaging. The list
// must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// RUSAGE_THREAD counts the calling thread alone, user plus system time, so time a call spends
// asleep between polls adds nothing.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User plus system CPU seconds a process has used, from /proc.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field, the program's name in parentheses, may itself hold spaces or parentheses,
    // so the split starts after the last ')'. Skipping ") " makes the first word read field 3,
    // hence the index below.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        // Fields 14 and 15 are user and system time, in clock ticks: at 100 ticks a second, 250
        // ticks make 2.5 s.
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
    const fs::path dir = morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR);
    fs::remove_all(dir);
    fs::create_directories(dir);
    morvane::test::TempDir drives;
    morvane::test::StandInHost host(HOSTSIM, dir.string(), drives.path().string());
    const pid_t hostPid = host.process().pid();

    constexpr int kCalls = 25;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < kCalls; ++i) {
        // The CPU readings lie outside the wall-time readings, so their own cost does not lengthen
        // the measured call.
        const double cpuBefore = ThreadCpuSeconds();
        const auto start = Clock::now();
        const int result = QorSLIMbusMVGetSWVersion();
        wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        cpu.push_back(ThreadCpuSeconds() - cpuBefore);
        if (result < 0) {
            std::fprintf(stderr, "call %d failed with %d\n", i, result);
            return 1;
        }
    }

    // Reaction: from a complete command file to the status file, seen by a tight poll.
    constexpr int kReactions = 50;
    std::vector<double> reaction;
    const fs::path command = dir / morvane::kCommandFileName;
    const fs::path status = dir / morvane::kStatusFileName;
    for (int i = 0; i < kReactions; ++i) {
        // The old status must be gone before the clock starts, or the wait below would end at once
        // on the previous round's file. In a round where neither file exists, remove just returns
        // false.
        fs::remove(status);
        fs::remove(command);
        const auto start = Clock::now();
        // The unnamed stream is closed at the end of this statement, so the command is flushed to
        // the file before the polling begins.
        std::ofstream(command) << "GetSWVersion,003";
        while (!fs::exists(status)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        reaction.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        // Let the stand-in drop its busy file before the next one.
        while (fs::exists(dir / morvane::kBusyFileName)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    constexpr double kIdleSeconds = 5.0;
    // No command is written during this window. With 10 ms ticks, a single tick over the 5 s shows
    // as 0.2 %, the finest step this figure can resolve.
    const double idleBefore = ProcessCpuSeconds(hostPid);
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    const double idleCpu = ProcessCpuSeconds(hostPid) - idleBefore;

    // With a 200 ms poll interval the floor is 400 ms, and the goal of 1.05 allows a median of 420
    // ms.
    const double floor = 2 * std::chrono::duration<double>(morvane::kPollInterval).count();
    const double medianWall = Median(wall);
    double cpuTotal = 0;
    for (double value : cpu) {
        cpuTotal += value;
    }
    std::printf("calls answered at once:   %d\n", kCalls);
    std::printf("median call time:         %.1f ms  (%.3f x the %.0f ms floor; goal <= 1.05)\n",
                medianWall * 1e3, medianWall / floor, floor * 1e3);
    std::printf("library CPU per call:     %.3f ms  (goal < 1 ms)\n", cpuTotal / kCalls * 1e3);
    std::printf("stand-in reaction median: %.2f ms  (goal 20 ms)\n", Median(reaction) * 1e3);
    std::printf("stand-in idle CPU:        %.2f %% over %.0f s\n", idleCpu / kIdleSeconds * 100,
                kIdleSeconds);
    fs::remove_all(dir);
    return 0;
}
