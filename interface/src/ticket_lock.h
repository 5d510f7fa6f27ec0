// A lock that serves its waiters in the order they came: each caller draws a ticket and is
// served when its number comes up, so no caller is overtaken by one that arrived later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace morvane {

class TicketLock {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(mutex_);
        const std::uint64_t ticket = nextTicket_++;
        ++waiting_;
        turn_.wait(guard, [&] { return serving_ == ticket; });
        --waiting_;
    }
    void unlock() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }
    // Callers waiting for their turn; for tests that line callers up.
    int waiting() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
    int waiting_ = 0;
};

}  // namespace morvane
