// SPDX-License-Identifier: MIT
// The exported functions across a fork, where the platform has one.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "QorSLIMbusMorvane_IF.h"
#include "exports_fixture.h"
#include "morvane/constants.h"
#include "temp_dir.h"
#include "wait_for.h"

namespace {

using morvane::test::Exists;
using morvane::test::Exports;
using morvane::test::InstantHost;

// Waits up to `timeout` for `fd` to be readable.
bool Readable(int fd, std::chrono::milliseconds timeout) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(timeout.count())) == 1;
}

// A fork while another thread is inside a call, as a process pool started from a program with
// a worker thread does: the child's own call runs once the parent's exchange is over, and the
// parent's next call is not held up by the child, which lives on.
TEST_F(Exports, AForkDuringACallLeavesChildAndParentFree) {
    InstantHost host;
    host.holdBusy();
    int parentResult = 0;
    std::thread caller([&] { parentResult = QorSLIMbusMVClose(); });
    ASSERT_TRUE(
        morvane::test::WaitFor([this] { return Exists(exchangeDir / morvane::kBusyFileName); }));
    int resultPipe[2];
    int holdPipe[2];
    ASSERT_EQ(pipe(resultPipe), 0);
    ASSERT_EQ(pipe(holdPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(holdPipe[1]);
        close(resultPipe[0]);
        const int result = QorSLIMbusMVGetSWVersion();
        (void)!write(resultPipe[1], &result, sizeof result);
        char byte;
        (void)!read(holdPipe[0], &byte, 1);  // lives on until the parent is done
        _exit(0);
    }
    close(resultPipe[1]);
    close(holdPipe[0]);
    // However the test ends, the child goes with it.
    struct Reaper {
        pid_t pid;
        int fds[2];
        void reap() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                close(fds[0]);
                close(fds[1]);
                pid = -1;
            }
        }
        ~Reaper() { reap(); }
    } reaper{child, {holdPipe[1], resultPipe[0]}};
    host.release();
    caller.join();
    EXPECT_EQ(parentResult, 200);

    int childResult = 0;
    ASSERT_TRUE(Readable(resultPipe[0], std::chrono::seconds(20)))
        << "the child's call never returned";
    ASSERT_EQ(read(resultPipe[0], &childResult, sizeof childResult),
              static_cast<ssize_t>(sizeof childResult));
    EXPECT_EQ(childResult, 300);

    auto next = std::async(std::launch::async, [] { return QorSLIMbusMVFileClearAll(); });
    const bool returned = next.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    reaper.reap();  // a call held by the child returns once the child is gone
    EXPECT_TRUE(returned) << "the parent's next call waited for the child";
    EXPECT_EQ(next.get(), 900);
}

}  // namespace
