// SPDX-License-Identifier: MIT
// An exchange directory in memory, on a virtual clock: the engine's file view for tests that
// need a fault no real directory gives an ordinary user (a full disk, another user's file, a
// directory that cannot be written), with every look counted and no real sleeping. A host is
// played by actions at set times on the clock.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exchange.h"
#include "exchange_files.h"

namespace morvane::test {

class MemoryExchange {
public:
    MemoryExchange();
    MemoryExchange(const MemoryExchange&) = delete;
    MemoryExchange& operator=(const MemoryExchange&) = delete;

    // The host: `action` runs once the clock has reached `ms` (before the look at that time).
    void At(long long ms, std::function<void(MemoryExchange&)> action);

    // Files, by their names in the directory.
    void Put(const std::string& name, std::string text);
    void PutSpecial(const std::string& name);  // a FIFO, a device, a directory
    void Drop(const std::string& name);
    bool Has(const std::string& name) const;
    std::string Text(const std::string& name) const;
    std::set<std::string> Names() const;

    // Faults.
    bool writeFails = false;      // the command file cannot be written whole (a full disk)
    std::set<std::string> fixed;  // files the caller cannot remove (another user's)
    // How late each sleep runs, in ms (a loaded machine, Windows' coarse timer).
    long long lateMsPerSleep = 0;

    // A host's change to a file in place: its time changes (and its text grows by `more`), but
    // it is the same file.
    void Touch(const std::string& name, const std::string& more = {});

    // Every change of a file, by host and library alike, in order: what a watch could see.
    struct Change {
        long long ms;
        std::string name;
        bool present;
        std::string text;
        int file;    // which file it is: a new one each time it is made
        int writes;  // which write of that file
    };
    const std::vector<Change>& changes() const { return changes_; }

    // The engine's context on this directory, with the shipped interval and look limit.
    ExchangeContext Context();
    const ExchangeFiles& Files() const { return files_; }

    long long now() const { return now_; }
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
    static const char* Directory() { return "memory/"; }

private:
    struct Entry {
        std::string text;
        bool special = false;
        int file = 0;
        int writes = 0;
    };
    void Changed(const std::string& name);
    static std::string NameOf(const std::string& path);
    void RunDue();

    ExchangeFiles files_;
    std::map<std::string, Entry> entries_;
    std::multimap<long long, std::function<void(MemoryExchange&)>> script_;
    std::vector<Probe> probes_;
    std::vector<Change> changes_;
    std::optional<long long> actionMs_;
    int filesMade_ = 0;
    long long now_ = 0;
    int sleeps_ = 0;
};

}  // namespace morvane::test
