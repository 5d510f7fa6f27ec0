// SPDX-License-Identifier: MIT
// morvanectl compare at a day's scale: two watch logs of 100,000 exchanges, one with 1 % of
// them moved (the goal: at most 5 s and 300 MB), and two that share little; then the alignment
// against GNU diff on generated sessions of 100,000, for each kind of edit, pair for pair.
// Run with `make bench`; it fails only when a pair differs from diff's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "generated_sessions.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvane::test::Edit;

void WriteLog(const fs::path& path, const std::vector<std::string>& commands) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& command : commands) {
        std::string escaped;
        for (const char c : command) {
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        out << "{\"time\":\"12:00:00.000\",\"command\":\"" << escaped
            << "\",\"busy_ms\":1,\"busy_gone_ms\":3,\"status_ms\":2,\"status_gone_ms\":null,"
               "\"host_removed_status\":false,\"status\":\"4\",\"reply_bytes\":null,"
               "\"incomplete\":false,\"result\":4,\"line\":null,\"why\":null}\n";
    }
}

// The wall time and the largest resident size of one morvanectl compare.
void Measure(const char* what, const fs::path& a, const fs::path& b, double goalSeconds,
             long goalMb) {
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(MORVANECTL, MORVANECTL, "compare", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long mb = usage.ru_maxrss / 1024;
    // On a shared machine the wall time holds the waits for a core: the goal is its CPU time.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf(
        "compare %-40s %6.2f s CPU (%.2f s wall) %5ld MB  (exit %d; goal %.0f s, %ld MB: "
        "%s)\n",
        what, cpu, seconds, mb, WIFEXITED(status) ? WEXITSTATUS(status) : -1, goalSeconds, goalMb,
        cpu <= goalSeconds && mb <= goalMb ? "met" : "MISSED");
}

std::vector<std::string> Repeated(std::size_t size, unsigned seed) {
    const std::vector<std::string> words = {"Open,001", "GetSWVersion,003", "Close,002"};
    std::mt19937 random(seed);
    std::vector<std::string> commands;
    for (std::size_t k = 0; k < size; ++k) {
        commands.push_back(random() % 4 == 0 ? words[random() % words.size()]
                                             : morvane::test::GeneratedCommand(random() % 50));
    }
    return commands;
}

}  // namespace

int main() {
    const morvane::test::TempDir dir;
    constexpr std::size_t kSize = 100000;
    const fs::path a = dir.path() / "a.json", b = dir.path() / "b.json";
    // A session of a few commands over and over, and the same with 1 % of them moved.
    std::vector<std::string> first = Repeated(kSize, 1), moved = first;
    std::mt19937 random(2);
    for (std::size_t k = 0; k < kSize / 100; ++k) {
        const std::size_t from = random() % kSize, to = random() % kSize;
        const std::string command = moved[from];
        moved.erase(moved.begin() + static_cast<long>(from));
        moved.insert(moved.begin() + static_cast<long>(to), command);
    }
    WriteLog(a, first);
    WriteLog(b, moved);
    Measure("100,000 against 100,000, 1 % moved", a, b, 5, 300);
    WriteLog(b, Repeated(kSize, 7));
    Measure("100,000 against 100,000 that share little", a, b, 30, 300);

    int status = 0;
    const std::vector<std::pair<const char*, std::vector<Edit>>> kinds = {
        {"inserted", {Edit::Inserted}},
        {"removed", {Edit::Removed}},
        {"moved", {Edit::Moved}},
        {"changed", {Edit::Changed}},
        {"every edit", {Edit::Inserted, Edit::Removed, Edit::Moved, Edit::Changed}}};
    for (const auto& [name, edits] : kinds) {
        const auto sessions = morvane::test::Generate(kSize, edits, kSize / 100, 50);
        const auto start = std::chrono::steady_clock::now();
        const auto pairs = morvane::test::ComparePairs(sessions);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool same = pairs == morvane::test::DiffPairs(sessions, dir.path());
        std::printf("alignment of 100,000, 1 %% %-10s %6.2f s, %zu pairs: %s\n", name, seconds,
                    pairs.size(), same ? "the pairs diff finds" : "NOT the pairs diff finds");
        status |= same ? 0 : 1;
    }
    return status;
}
