// SPDX-License-Identifier: MIT
// The timeline page of many exchanges: how large it is per exchange, and how long it takes to
// write and, in Chromium headless, to render.
//   timeline_page_bench [EXCHANGES] [CHROMIUM]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "morvane/exchange_observer.h"
#include "morvane/timeline_page.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    morvane::timeline::Page page;
    page.tool = "watch";
    page.directory = "/home/user/.mva/tmp/";
    for (int i = 0; i < count; ++i) {
        page.exchanges.push_back({Made(i), "12:00:00.000", "", std::nullopt});
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string html = morvane::timeline::PageHtml(page);
    const double written =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string path = "timeline_page_bench.html";
    std::ofstream(path, std::ios::binary) << html;
    std::printf(
        "timeline page of %d exchanges: %zu bytes, %.0f bytes per exchange, made in "
        "%.2f s\n",
        count, html.size(), static_cast<double>(html.size()) / count, written);
    if (argc > 2) {
        const std::string command =
            std::string(argv[2]) +
            " --headless --no-sandbox --disable-gpu --dump-dom file://$PWD/" + path +
            " >/dev/null 2>&1";
        const auto rendering = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double rendered =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - rendering).count();
        std::printf("Chromium headless loaded and laid it out in %.2f s (status %d)\n", rendered,
                    status);
    }
    return 0;
}
