// SPDX-License-Identifier: MIT
#include "background_page.h"

#include <chrono>

namespace morvane::cli {

// Queues exchanges under a mutex for one worker thread, which draws them into the page and
// rewrites it once the file's due time has come. Start comes first, then Add as often as needed,
// then Finish; destruction alone stops the worker without a last write.
BackgroundPage::~BackgroundPage() {
    Stop();
}

bool BackgroundPage::Start(std::string& error) {
    if (!file_.Write(true, error)) {
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void BackgroundPage::Add(timeline::PageExchange exchange) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        handed_.push_back(std::move(exchange));
    }
    wake_.notify_one();
}

std::string BackgroundPage::Failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void BackgroundPage::Run() {
    bool pending = false;  // rows drawn since the last write
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto woken = [this] { return stop_ || !handed_.empty(); };
        if (pending) {
            // Drawn rows still await a write, so this wait must also end at the due time, even if
            // no further exchange arrives.
            wake_.wait_until(lock, file_.DueAt(), woken);
        } else {
            wake_.wait(lock, woken);
        }
        if (stop_) {
            // Whatever is still in handed_ stays there for Finish to draw.
            return;
        }
        std::vector<timeline::PageExchange> batch;
        batch.swap(handed_);
        // Drawing and writing run unlocked, so Add never waits on them; batch belongs to this
        // thread alone.
        lock.unlock();
        for (const timeline::PageExchange& exchange : batch) {
            file_.Add(exchange);
        }
        pending = pending || !batch.empty();
        std::string error;
        const bool due = pending && std::chrono::steady_clock::now() >= file_.DueAt();
        const bool failed = due && !file_.Write(true, error);
        pending = pending && !due;
        lock.lock();
        if (failed) {
            failure_ = error;
            return;
        }
    }
}

void BackgroundPage::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool BackgroundPage::Finish(std::string& error) {
    // Joining the worker first lets the lines below use failure_, handed_ and file_ without the
    // lock.
    Stop();
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    for (const timeline::PageExchange& exchange : handed_) {
        file_.Add(exchange);
    }
    handed_.clear();
    return file_.Write(false, error);
}

}  // namespace morvane::cli
