// SPDX-License-Identifier: MIT
// The timeline pages of a long session: how large they are, how long they take to make, and, in
// Chromium headless, to load and lay out, each against a baseline of the same run: the watch
// page of plain exchanges against the same with one exchange held for hours among them, and
// Chromium on each page against its own start on a page of 10 exchanges.
//   timeline_page_bench [EXCHANGES] [CHROMIUM]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"
#include "morvane/timeline_page.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMaxPageBytes = 5e6;
constexpr double kMaxLayoutSeconds = 1.5;
constexpr long long kHeldMs = 3LL * 3600 * 1000;

// A session's mix: mostly prompt answers, some slow, one in twenty failing each way.
morvane::ObservedExchange Made(int i) {
    morvane::ObservedExchange e;
    e.commandMs = i * 1000LL;
    e.command = i % 2 ? "FileLoad,004,C:\\mva\\Scripts\\testload.lst" : "GetSWVersion,003";
    const long long t = e.commandMs;
    switch (i % 20) {
        case 7:  // no answer
            e.seenUntilMs = t + 2300;
            break;
        case 13:  // a busy file that outlives the status
            e.busyMs = t + 2;
            e.statusMs = t + 30;
            e.statusLine = "0";
            e.seenUntilMs = t + 2500;
            break;
        default:
            e.busyMs = t + 1;
            e.busyGoneMs = t + 20 + (i % 5) * 150;
            e.statusMs = t + 15 + (i % 5) * 150;
            e.statusLine = "4";
            e.replyMs = e.statusMs;
            e.replySize = 24;
            e.statusGoneMs = e.commandGoneMs = e.replyGoneMs = t + 400 + (i % 5) * 200;
            e.seenUntilMs = *e.statusGoneMs;
    }
    morvane::ConcludeMade(e);
    return e;
}

// An exchange whose busy file the host held for `heldMs` before it answered, with the library's
// run over it made as it goes (a look every 200 ms that sees the busy file, one that sees the
// status, one that finds the busy file gone and reads): the page is measured here, not the
// engine over a day of looks.
morvane::ObservedExchange Held(long long heldMs) {
    morvane::ObservedExchange e;
    e.command = "FileLoad,004,C:\\mva\\Scripts\\testload.lst";
    e.busyMs = 1;
    e.statusMs = heldMs;
    e.busyGoneMs = heldMs + 5;
    e.statusLine = "4";
    e.statusGoneMs = e.commandGoneMs = heldMs + 200;
    e.seenUntilMs = heldMs + 200;
    morvane::LibraryRun run;
    long long at = 200;
    for (; at < heldMs; at += 200) {
        run.looks.push_back({at, false, true});
    }
    run.looks.push_back({at, true, true});
    run.looks.push_back({at + 200, std::nullopt, false});
    run.ending = morvane::LibraryEnding::Read;
    run.endMs = at + 200;
    run.result = 4;
    run.possibleResults = {4};
    run.lineRead = "4";
    morvane::ExchangeObserver::Conclude(e, run);
    return e;
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string WatchPage(int count, bool held) {
    morvane::timeline::Page page;
    page.tool = "watch";
    page.directory = "/home/user/.mva/tmp/";
    for (int i = 0; i < count; ++i) {
        page.exchanges.push_back({held && i == count / 2 ? Held(kHeldMs) : Made(i), "12:00:00.000",
                                  "", std::nullopt, std::nullopt});
    }
    return morvane::timeline::PageHtml(page);
}

// `count` pairs of which `changed`, spread evenly, differ in their result; one pair the same is
// an exchange held for hours on both sides.
std::string ComparePage(int count, int changed) {
    std::vector<bool> differs(count, false);
    for (int k = 0; k < changed; ++k) {
        differs[static_cast<std::size_t>(count) / changed * k + count / changed / 2] = true;
    }
    morvane::timeline::ComparePage page;
    page.nameA = "before.txt";
    page.nameB = "after.txt";
    page.summary = std::to_string(count) + " exchanges in A and in B";
    page.pairs = count;
    page.changed = changed;
    for (const std::size_t i : morvane::timeline::DrawnPairs(differs)) {
        morvane::timeline::CompareRow row;
        row.number = i + 1;
        const morvane::ObservedExchange e = i == static_cast<std::size_t>(count / changed)
                                                ? Held(kHeldMs)
                                                : Made(static_cast<int>(i));
        row.a = morvane::timeline::PageExchange{e, "line 1", "", e.callerResult, std::nullopt};
        row.b = row.a;
        if (differs[i]) {
            row.b->libraryResult = 7;
            row.differences = {"result 4 -> 7"};
        }
        page.rows.push_back(std::move(row));
    }
    return morvane::timeline::ComparePageHtml(page);
}

// One load of `path` in Chromium headless, to a screenshot of its first screen (so laid out
// and painted): its seconds, negative when it failed.
double ChromiumLoad(const std::string& chromium, const std::string& path) {
    const std::string command = chromium +
                                " --headless --no-sandbox --disable-gpu --hide-scrollbars "
                                "--window-size=1400,1000 --screenshot=timeline_page_bench.png "
                                "file://$PWD/" +
                                path + " >/dev/null 2>&1";
    const auto start = Clock::now();
    return std::system(command.c_str()) == 0 ? Since(start) : -1;
}

// The fastest of five loads of `path` and, taken in turn with them so that a shared machine's
// load falls on both alike, of `baseline`: negative when one failed.
std::pair<double, double> ChromiumSeconds(const std::string& chromium, const std::string& path,
                                          const std::string& baseline) {
    double best = -1, bestBaseline = -1;
    for (int run = 0; run < 5; ++run) {
        const double before = ChromiumLoad(chromium, baseline);
        const double took = ChromiumLoad(chromium, path);
        if (before < 0 || took < 0) {
            return {-1, -1};
        }
        best = best < 0 ? took : std::min(best, took);
        bestBaseline = bestBaseline < 0 ? before : std::min(bestBaseline, before);
    }
    return {best, bestBaseline};
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string chromium = argc > 2 ? argv[2] : "";
    struct Page {
        const char* name;
        const char* path;
        std::string (*make)(int);
        int exchanges;
    };
    const Page pages[] = {
        {"watch page of 10 exchanges", "bench_watch_10.html",
         [](int) { return WatchPage(10, false); }, 10},
        {"watch page of plain exchanges", "bench_watch_plain.html",
         [](int n) { return WatchPage(n, false); }, count},
        {"watch page, one exchange held 3 h", "bench_watch_held.html",
         [](int n) { return WatchPage(n, true); }, count},
        {"compare page, 10 pairs changed", "bench_compare.html",
         [](int n) { return ComparePage(n, 10); }, count},
        {"compare page, 10 pairs changed", "bench_compare_10x.html",
         [](int n) { return ComparePage(n * 10, 10); }, count * 10},
    };
    std::size_t plainBytes = 0;
    bool met = true;
    for (const Page& page : pages) {
        const auto began = Clock::now();
        const std::string html = page.make(page.exchanges);
        const double made = Since(began);
        std::ofstream(page.path, std::ios::binary) << html;
        const bool big = page.exchanges >= count;
        if (std::string(page.path) == "bench_watch_plain.html") {
            plainBytes = html.size();
        }
        std::printf("%-36s %7d: %9zu bytes (%.2f MB, %4.0f per exchange), made in %.2f s",
                    page.name, page.exchanges, html.size(), static_cast<double>(html.size()) / 1e6,
                    static_cast<double>(html.size()) / page.exchanges, made);
        if (std::string(page.path) == "bench_watch_held.html" && plainBytes > 0) {
            std::printf(", %.2f x the plain page", static_cast<double>(html.size()) / plainBytes);
        }
        if (big && static_cast<double>(html.size()) > kMaxPageBytes) {
            std::printf("  ABOVE %.0f MB", kMaxPageBytes / 1e6);
            met = false;
        }
        std::printf("\n");
        if (chromium.empty()) {
            continue;
        }
        if (!big) {
            continue;  // the baseline itself
        }
        const auto [seconds, start] = ChromiumSeconds(chromium, page.path, pages[0].path);
        if (seconds < 0) {
            std::printf("    Chromium failed on it\n");
            met = false;
            continue;
        }
        const double beyond = seconds - start;
        std::printf(
            "    Chromium headless loads and lays it out in %.2f s, %.2f s beyond its own start "
            "on the page of 10 (%.2f s; %.2f x)%s\n",
            seconds, beyond, start, seconds / start,
            beyond > kMaxLayoutSeconds ? "  ABOVE 1.5 s" : "");
        met = met && beyond <= kMaxLayoutSeconds;
    }
    std::printf("goals (each page <= 5 MB, laid out within 1.5 s beyond Chromium's start): %s\n",
                met ? "met" : "NOT MET");
    return 0;
}
