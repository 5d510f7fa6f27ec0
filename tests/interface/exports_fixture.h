// SPDX-License-Identifier: MIT
// What the tests of the exported functions share: their fixture on the test build's exchange
// directory, and a host on a thread in the test process that serves it.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "exchange_fixture.h"
#include "morvane/constants.h"
#include "morvane/leading_decimal.h"
#include "temp_dir.h"
#include "test_exchange_dir.h"
#include "wait_for.h"

namespace morvane::test {

// A host on a thread that answers every new command file at once. Its answer encodes the
// command number (and the CSV address), so a caller can tell that it got its own answer.
class InstantHost {
public:
    InstantHost() : thread_([this] { serve(); }) {}
    ~InstantHost() {
        stop_ = true;
        thread_.join();
    }
    // While held, a new command is answered with the busy file, kept until release().
    void holdBusy() { hold_ = true; }
    void release() { hold_ = false; }

    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    static int AnswerFor(const std::string& text) {
        const int number = LeadingDecimal(text.substr(text.find(',') + 1));
        const auto last = text.rfind(',');
        const int address = number == 7 ? LeadingDecimal(text.substr(last + 1)) : 0;
        return number * 100 + address;
    }

private:
    void serve() {
        std::filesystem::file_time_type lastStamp{};
        std::string lastText;
        while (!stop_) {
            std::error_code error;
            const std::filesystem::path command = dir_ / kCommandFileName;
            const auto stamp = std::filesystem::last_write_time(command, error);
            if (!error && !Exists(dir_ / kStatusFileName)) {
                const std::string text = ReadAll(command);
                // Each command file is answered once, however long the library takes to
                // remove it; an empty one, or one whose stamp moved while it was read, is still
                // being written (a stamp of the empty file would pass later for a new write).
                const bool still =
                    std::filesystem::last_write_time(command, error) == stamp && !error;
                if (still && !text.empty() && (stamp != lastStamp || text != lastText)) {
                    lastStamp = stamp;
                    lastText = text;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        commands_.push_back(text);
                    }
                    if (hold_) {
                        WriteAll(dir_ / kBusyFileName, "");
                        WaitFor([this] { return !hold_ || stop_; });
                    }
                    WriteAll(dir_ / "status.tmp", std::to_string(AnswerFor(text)) + "\n");
                    // A command the library has given up meanwhile gets no late answer.
                    if (Exists(command)) {
                        std::filesystem::rename(dir_ / "status.tmp", dir_ / kStatusFileName, error);
                    }
                    std::filesystem::remove(dir_ / "status.tmp", error);
                    std::filesystem::remove(dir_ / kBusyFileName, error);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    const std::filesystem::path dir_ = OwnExchangeDir(TEST_EXCHANGE_DIR);
    std::atomic<bool> stop_{false};
    std::atomic<bool> hold_{false};
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

// Each case on an empty exchange directory.
class Exports : public ExchangeDirTest {
protected:
    Exports() : ExchangeDirTest(OwnExchangeDir(TEST_EXCHANGE_DIR)) {}
};

}  // namespace morvane::test
