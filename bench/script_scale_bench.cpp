// SPDX-License-Identifier: MIT
// Measures the stand-in host with big scripts: load, save and XML export of 10^4, 10^5 and 10^6
// steps through the library, each against the exchange's floor of two polls, and the host's
// peak resident size against the list file's size. Run with `make bench`.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "child_process.h"
#include "stand_in_host.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Two polls of 200 ms. It is subtracted from each time printed, so it has to follow the library's
// poll interval if that changes.
constexpr double kFloorSeconds = 0.4;

// An unexpected result is printed but does not stop the run: the time returned is then that of a
// call that did something else, and the message above the table row is the only sign of it.
double Seconds(const std::function<int()>& call, int expected) {
    const auto start = Clock::now();
    const int result = call();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result != expected) {
        std::printf("  unexpected result %d (wanted %d)\n", result, expected);
    }
    return seconds;
}

}  // namespace

int main() {
    std::printf("%9s %10s %14s %14s %14s %12s\n", "steps", "list file", "load beyond",
                "save beyond", "export beyond", "peak RSS");
    // Each size gets a fresh directory and a fresh host, so a peak never carries over from a
    // smaller list.
    for (const int steps : {10000, 100000, 1000000}) {
        morvane::test::TempDir work;
        const fs::path list = work.path() / "big.lst";
        {
            // The inner block closes the stream, so the whole list is on disk before its size is
            // taken and the host reads it.
            std::ofstream out(list);
            char line[64];
            for (int i = 0; i < steps; ++i) {
                // Numbers wrap to stay in range: step 300 becomes "44,MESSAGE_44,2C 01 7F 01".
                std::snprintf(line, sizeof line, "%d,MESSAGE_%d,%02X %02X 7F 01\n", i % 256, i % 64,
                              i & 0xFF, (i >> 8) & 0xFF);
                out << line;
            }
        }
        const double fileMb = static_cast<double>(fs::file_size(list)) / (1024.0 * 1024.0);
        fs::remove_all(morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR));
        fs::create_directories(morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR));
        // Declared after the work directory, so it is destroyed first, while that directory still
        // exists.
        morvane::test::StandInHost host(HOSTSIM,
                                        morvane::test::OwnExchangeDir(TEST_EXCHANGE_DIR).string(),
                                        work.path().string());
        QorSLIMbusMVOpen();
        const std::string out = (work.path() / "out.lst").string();
        const std::string xml = (work.path() / "out.xml").string();
        // The load comes first: save and export are given only an output path, and each is
        // expected to return the step count of the list loaded here.
        const double load = Seconds([&] { return QorSLIMbusMVFileLoad(list.c_str()); }, steps);
        const double save = Seconds([&] { return QorSLIMbusMVFileSave(out.c_str()); }, steps);
        const double exported =
            Seconds([&] { return QorSLIMbusMVFileXMLExport(xml.c_str()); }, steps);
        // Read while the host still runs and after all three calls, so the peak covers load, save
        // and export together.
        const double peakMb =
            static_cast<double>(morvane::test::PeakResidentKb(host.process().pid())) / 1024.0;
        std::printf("%9d %7.1f MB %12.3f s %12.3f s %12.3f s %7.1f MB (%.1f x)\n", steps, fileMb,
                    load - kFloorSeconds, save - kFloorSeconds, exported - kFloorSeconds, peakMb,
                    peakMb / fileMb);
    }
    return 0;
}
