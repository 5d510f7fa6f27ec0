// SPDX-License-Identifier: MIT
// The page is written on a thread of its own: handing an exchange over never waits for a write,
// however long one takes.
#include "background_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using morvane::cli::BackgroundPage;
using morvane::timeline::PageExchange;

// A page whose every write after the first waits until the test lets it go.
class StuckPage : public morvane::cli::PageSink {
public:
    void Add(const PageExchange&) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++added_;
    }
    bool Write(bool, std::string&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (writes_++ > 0) {
            wake_.wait(lock, [this] { return free_; });
        }
        return true;
    }
    std::chrono::steady_clock::time_point DueAt() const override { return {}; }  // always due

    void LetGo() {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_ = true;
        wake_.notify_all();
    }
    int added() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return added_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int writes_ = 0, added_ = 0;
    bool free_ = false;
};

TEST(BackgroundPage, HandingAnExchangeOverNeverWaitsForAWrite) {
    StuckPage page;
    BackgroundPage drawer(page);
    std::string error;
    ASSERT_TRUE(drawer.Start(error)) << error;
    // The first one starts a write, which the page holds; a thousand more are handed over while
    // it is held: each must come back at once. (Should one wait, the page is let go after a
    // while, so that the test ends.)
    auto handed = std::async(std::launch::async, [&] {
        for (int i = 0; i < 1001; ++i) {
            drawer.Add(PageExchange{});
        }
    });
    const bool returned = handed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    page.LetGo();
    handed.wait();
    EXPECT_TRUE(returned) << "an exchange handed over waited for the page's write";
    ASSERT_TRUE(drawer.Finish(error)) << error;
    EXPECT_EQ(page.added(), 1001) << "every exchange handed over is on the ended page";
}

}  // namespace
