// SPDX-License-Identifier: MIT
// A lock that serves its waiters in the order they came: each caller draws a ticket and is
// served when its number comes up, so no caller is overtaken by one that arrived later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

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
    // Around fork(): the forking thread holds the inner mutex across it, so that the child gets
    // a consistent copy. The child then starts with the lock free and no one waiting, since the
    // threads that held or waited for a turn do not exist there.
    void beforeFork() { mutex_.lock(); }
    void afterForkInParent() { mutex_.unlock(); }
    void afterForkInChild() {
        nextTicket_ = 0;
        serving_ = 0;
        waiting_ = 0;
        new (&turn_) std::condition_variable;  // its old waiters are gone with their threads
        mutex_.unlock();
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
