// SPDX-License-Identifier: MIT
// The library's file table over files in memory (memory_files.h): every probe of the engine
// counted, and its sleeps moving the store's clock, so that a host played by actions at set
// times gives exact looks with no real sleeping.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "exchange.h"
#include "exchange_files.h"
#include "memory_files.h"

namespace morvane::test {

class MemoryExchange {
public:
    explicit MemoryExchange(MemoryFiles& files);
    MemoryExchange(const MemoryExchange&) = delete;
    MemoryExchange& operator=(const MemoryExchange&) = delete;

    // The engine's context on the store's directory, with the shipped interval and look limit.
    ExchangeContext Context();
    const ExchangeFiles& Table() const { return table_; }

    // How late each sleep runs, in ms (a loaded machine, Windows' coarse timer).
    long long lateMsPerSleep = 0;
    // Runs after each sleep has moved the clock, before the look that follows it.
    std::function<void()> afterSleep;

    int sleeps() const { return sleeps_; }
    // Every probe of the engine: when, which file, what it found.
    struct Probe {
        long long ms;
        std::string name;
        FileState state;
        bool operator==(const Probe& other) const {
            return ms == other.ms && name == other.name && state == other.state;
        }
    };
    const std::vector<Probe>& probes() const { return probes_; }

private:
    MemoryFiles& files_;
    ExchangeFiles table_;
    std::vector<Probe> probes_;
    int sleeps_ = 0;
};

}  // namespace morvane::test
