// SPDX-License-Identifier: MIT
// A watch's page, drawn and written on a thread of its own: the thread that makes the watch's
// looks only hands each exchange over, so that no look waits while a page is written.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "morvane/timeline_page.h"
#include "timeline_file.h"

namespace morvane::cli {

class BackgroundPage {
public:
    explicit BackgroundPage(PageSink& file) : file_(file) {}
    ~BackgroundPage();
    BackgroundPage(const BackgroundPage&) = delete;
    BackgroundPage& operator=(const BackgroundPage&) = delete;

    // Writes the first page, then starts the thread; false, with `error`, when it cannot.
    bool Start(std::string& error);
    // Hands an exchange over; never waits for a write.
    void Add(timeline::PageExchange exchange);
    // Why the page could not be written, once a write failed; "" while none has.
    std::string Failure() const;
    // Stops the thread, then writes the page of the ended watch, which no longer reloads
    // itself, with every exchange handed over; false, with `error`, when it cannot.
    bool Finish(std::string& error);

private:
    void Run();
    void Stop();

    PageSink& file_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<timeline::PageExchange> handed_;
    bool stop_ = false;
    std::string failure_;
    std::thread thread_;
};

}  // namespace morvane::cli
