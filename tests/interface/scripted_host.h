// SPDX-License-Identifier: MIT
// A host played look by look over files in memory: the engine's sleep step runs whatever the
// script holds for the look that follows it, so every case has exact look counts and needs no
// second thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exchange.h"
#include "memory_exchange.h"
#include "memory_files.h"

namespace morvane::test {

class ScriptedHost {
public:
    ScriptedHost();

    // Runs `action` in the sleep just before look `look` (counted from 1 per exchange call
    // sequence; see reset()).
    void at(int look, std::function<void()> action) { script_[look].push_back(std::move(action)); }

    // Convenience steps for the exchange files.
    void createAt(int look, const char* name, std::string text = {});
    void removeAt(int look, const char* name);
    // Keeps `name` present from look `from` up to and including look `to`.
    void holdBetween(int from, int to, const char* name);

    ExchangeContext context() { return exchange_.Context(); }
    // The exchange directory's files, as the host and the test see them.
    MemoryFiles& files() { return files_; }
    const MemoryFiles& files() const { return files_; }

    int looks() const { return looks_; }
    void reset() {
        looks_ = 0;
        script_.clear();
    }

private:
    MemoryFiles files_;
    MemoryExchange exchange_;
    int looks_ = 0;
    std::map<int, std::vector<std::function<void()>>> script_;
};

}  // namespace morvane::test
