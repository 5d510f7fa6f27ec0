// SPDX-License-Identifier: MIT
// The watch's cost over a long exchange, on a simulated clock: one command whose busy file the
// host holds for hours, dropping it for a millisecond every second, watched as a watch on
// events sees it (a look at each change, and one every 100 ms). The CPU time of a minute of
// looks at the start and after a long hold, and of one look after a day of history, each
// against the same at the start. Run with `make bench`.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"

namespace {

using morvane::ExchangeObserver;
using morvane::FileView;
using morvane::ObservedExchange;
using morvane::Snapshot;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

FileView File(const std::string& head, const std::string& stamp) {
    FileView view;
    view.present = view.regular = true;
    view.head = head;
    view.size = head.size();
    view.stamp = stamp;
    return view;
}

// The watch on a simulated clock, one simulated ms at a time where the host acts.
class HeldExchange {
public:
    HeldExchange() {
        observer_.Observe(0, Snapshot{}, ended_);
        Snapshot s = Look();
        s.command.appeared = true;
        observer_.Observe(1, s, ended_);
    }
    // Watches from now to `untilMs`; the CPU seconds it took.
    double WatchUntil(long long untilMs) {
        const double start = CpuSeconds();
        for (; nowMs_ < untilMs; nowMs_ += 100) {
            // Each second the busy file goes for a millisecond: two looks of a watch on events.
            if (nowMs_ % 1000 == 0) {
                busy_ = false;
                observer_.Observe(nowMs_, Look(), ended_);
                busy_ = true;
                observer_.Observe(nowMs_ + 1, Look(), ended_);
            } else {
                observer_.Observe(nowMs_, Look(), ended_);
            }
        }
        return CpuSeconds() - start;
    }
    bool underWay() const { return observer_.underWay() && ended_.empty(); }

private:
    Snapshot Look() const {
        Snapshot s;
        s.command = File("FileLoad,004,C:\\mva\\Scripts\\long.lst", "0:1:1");
        if (busy_) {
            s.busy = File("", "0:2:" + std::to_string(nowMs_ / 1000));
        }
        s.creationsTold = true;
        return s;
    }

    ExchangeObserver observer_;
    std::vector<ObservedExchange> ended_;
    long long nowMs_ = 1000;
    bool busy_ = true;
};

constexpr long long kMinute = 60'000;

}  // namespace

int main() {
    // A minute of looks at minute 1 and at the end of a 30-minute hold.
    // Five minutes each, for a figure above the clock's noise.
    HeldExchange held;
    const double first = held.WatchUntil(6 * kMinute) / 5;
    held.WatchUntil(25 * kMinute);
    const double last = held.WatchUntil(30 * kMinute) / 5;
    std::printf(
        "watch CPU per minute of a held busy file, flickering each second: %.4f s in its first "
        "minutes, %.4f s at minute 30 (%.2f x; goal <= 1.2 x)\n",
        first, last, last / first);

    // One look's cost after a minute and after a day of history.
    HeldExchange day;
    day.WatchUntil(kMinute);
    const double early = day.WatchUntil(kMinute + 10 * kMinute) / (10.0 * kMinute / 100);
    day.WatchUntil(24 * 60 * kMinute);
    const double late = day.WatchUntil(24 * 60 * kMinute + 10 * kMinute) / (10.0 * kMinute / 100);
    std::printf(
        "the library's run per look of the watch: %.2f us after 1 min of history, %.2f us "
        "after 24 h (%.2f x; goal <= 1.2 x)%s\n",
        early * 1e6, late * 1e6, late / early,
        day.underWay() ? "" : "; the exchange ended early, which it must not");

    // The library's run over a whole day's hold at once, as compare and the tests make it.
    ObservedExchange made;
    made.command = "FileLoad,004,C:\\mva\\Scripts\\long.lst";
    made.commandMs = 1000;
    made.busyMs = 1005;
    made.statusMs = 1000 + 24 * 60 * kMinute;
    made.busyGoneMs = *made.statusMs + 10;
    made.statusLine = "4";
    made.statusGoneMs = made.commandGoneMs = *made.statusMs + 210;
    made.seenUntilMs = *made.statusMs + 3000;
    const double before = CpuSeconds();
    morvane::ConcludeMade(made);
    std::printf("the library's run over a day's hold, made at once: %.3f s (result %d)\n",
                CpuSeconds() - before, made.callerResult);
    return 0;
}
