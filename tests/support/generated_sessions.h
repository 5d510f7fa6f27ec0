// SPDX-License-Identifier: MIT
// Sessions of generated exchanges, one edited into the other as a day's use edits them
// (exchanges inserted, removed, moved, changed), and the pairs GNU diff finds between their
// command texts, written one a line: for the tests and the benchmark of compare's alignment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "morvane/session_compare.h"

namespace morvane::test {

enum class Edit { Inserted, Removed, Moved, Changed };

struct GeneratedSessions {
    std::vector<std::string> a, b;  // command texts
};

// A command text of its own for each number.
inline std::string GeneratedCommand(std::size_t number) {
    return "FileLoad,004,C:\\s\\" + std::to_string(number) + ".lst";
}

// `size` exchanges, each with a command of its own, and B made of A by `count` edits of the
// given kinds in turn, each in a stretch of its own (a move by at least two places within it),
// so that one common subsequence is the longest and every diff must find its pairs.
inline GeneratedSessions Generate(std::size_t size, const std::vector<Edit>& kinds,
                                  std::size_t count, unsigned seed) {
    GeneratedSessions s;
    for (std::size_t k = 0; k < size; ++k) {
        s.a.push_back(GeneratedCommand(k));
    }
    std::mt19937 random(seed);
    const std::size_t stretch = count > 0 ? size / count : size;
    std::size_t fresh = size;
    for (std::size_t edit = 0, from = 0; from < size; ++edit, from += stretch) {
        std::vector<std::string> part(
            s.a.begin() + static_cast<long>(from),
            s.a.begin() + static_cast<long>(std::min(size, from + stretch)));
        if (edit < count && part.size() >= 4) {
            const std::size_t at = random() % (part.size() - 3);
            switch (kinds[edit % kinds.size()]) {
                case Edit::Inserted:
                    part.insert(part.begin() + static_cast<long>(at), GeneratedCommand(fresh++));
                    break;
                case Edit::Removed: part.erase(part.begin() + static_cast<long>(at)); break;
                case Edit::Moved: {
                    const std::size_t to = at + 2 + random() % (part.size() - at - 2);
                    const std::string moved = part[at];
                    part.erase(part.begin() + static_cast<long>(at));
                    part.insert(part.begin() + static_cast<long>(to), moved);
                    break;
                }
                case Edit::Changed: part[at] = GeneratedCommand(fresh++); break;
            }
        }
        s.b.insert(s.b.end(), part.begin(), part.end());
    }
    return s;
}

// The session of these command texts, each exchange answered 0 at once.
inline Session SessionOf(const std::vector<std::string>& commands) {
    Session session;
    for (const std::string& command : commands) {
        SessionExchange s;
        s.line = static_cast<int>(session.exchanges.size()) + 1;
        s.seen.command = command;
        s.result = 0;
        s.answeredMs = 0;
        session.exchanges.push_back(std::move(s));
    }
    return session;
}

using LinePairs = std::vector<std::pair<std::size_t, std::size_t>>;

// The pairs of lines (0-based) that GNU diff leaves alike between the two texts, written one a
// line into `dir`; `minimal` asks it for the fewest changes.
inline LinePairs DiffPairs(const GeneratedSessions& s, const std::filesystem::path& dir,
                           bool minimal = false) {
    const auto write = [&](const char* name, const std::vector<std::string>& lines) {
        std::ofstream out(dir / name, std::ios::binary);
        for (const std::string& line : lines) {
            out << line << "\n";
        }
        return (dir / name).string();
    };
    std::vector<std::string> argv = {"/usr/bin/diff"};
    if (minimal) {
        argv.push_back("--minimal");
    }
    argv.push_back(write("a.txt", s.a));
    argv.push_back(write("b.txt", s.b));
    const CommandResult diff = RunCommand(argv, {"LC_ALL=C"});
    std::vector<bool> aloneA(s.a.size(), false), aloneB(s.b.size(), false);
    const std::regex hunk(R"((\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?)");
    std::istringstream lines(diff.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, hunk)) {
            continue;
        }
        const std::size_t a1 = std::stoul(m[1]), a2 = m[2].matched ? std::stoul(m[2]) : a1;
        const std::size_t b1 = std::stoul(m[4]), b2 = m[5].matched ? std::stoul(m[5]) : b1;
        if (m[3] != "a") {
            for (std::size_t k = a1; k <= a2; ++k) {
                aloneA.at(k - 1) = true;
            }
        }
        if (m[3] != "d") {
            for (std::size_t k = b1; k <= b2; ++k) {
                aloneB.at(k - 1) = true;
            }
        }
    }
    LinePairs pairs;
    for (std::size_t i = 0, j = 0; i < s.a.size() && j < s.b.size(); ++i, ++j) {
        for (; i < s.a.size() && aloneA[i]; ++i) {
        }
        for (; j < s.b.size() && aloneB[j]; ++j) {
        }
        if (i < s.a.size() && j < s.b.size()) {
            pairs.emplace_back(i, j);
        }
    }
    return pairs;
}

// The pairs compare makes of the two sessions.
inline LinePairs ComparePairs(const GeneratedSessions& s) {
    LinePairs pairs;
    for (const ComparedPair& pair : Compare(SessionOf(s.a), SessionOf(s.b), {})) {
        if (pair.a && pair.b) {
            pairs.emplace_back(*pair.a, *pair.b);
        }
    }
    return pairs;
}

}  // namespace morvane::test
