// SPDX-License-Identifier: MIT
// The stand-in host's file store and platform over files in memory (memory_files.h), with a
// clock that moves only when the server waits. A scripted client takes a look every 200 ms of
// that clock, as the library does, and acts on the files between the server's steps: no
// threads, no real time.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host_platform.h"
#include "memory_files.h"

namespace morvane::hostsim::test {

using morvane::test::MemoryFiles;

// The store's files by path, with its path rules; each write tells its file and write number,
// so that the server can tell one write from the next.
class MemoryFileStore : public FileStore {
public:
    explicit MemoryFileStore(MemoryFiles& files) : files_(files) {}
    PathRules Paths() const override { return files_.rules(); }
    ReadResult Read(const std::string& path, std::size_t limit) override;
    bool Write(const std::string& path, const TextProducer& produce, bool durable) override;

    std::function<void(const std::string& path)> onWrite;

private:
    MemoryFiles& files_;
};

class MemoryPlatform final : public HostPlatform {
public:
    // The client's look number `look` at `look` × 200 ms; it acts through the platform.
    using Client = std::function<void(MemoryPlatform& platform, int look)>;

    MemoryPlatform(std::string dir, Client client);

    // What the client does: each write of the command file is reported to the server.
    void WriteCommand(const std::string& text);
    // A command file written `ageMs` ago, before the server began: no event tells it.
    void LeaveCommand(const std::string& text, long long ageMs);
    void Queue(WatchEvent event, std::string text = {}) {
        events_.emplace_back(event, std::move(text));
    }
    // The exchange directory's files, by name.
    MemoryFiles& files() { return files_; }
    const MemoryFiles& files() const { return files_; }

    // What the server did, each step with its time in ms: "busy taken", "status written: TEXT",
    // "busy dropped".
    const std::vector<std::pair<long long, std::string>>& steps() const { return steps_; }
    bool claimed() const { return claimed_; }
    bool stopHandled() const { return stopHandled_; }
    // A platform whose directory is served already by another host.
    bool alreadyServed = false;

    FileStore& Files() override { return store_; }
    const PlatformTraits& Traits() const override {
        static const PlatformTraits traits{false, false, "", "", ""};
        return traits;
    }
    std::string DefaultDriveRoot(const std::string&) const override { return {}; }
    ClaimResult ClaimDirectory(const std::string& dir, std::string& error) override;
    bool InstallStopRequests(const std::string&) override { return true; }
    void StopHandled() override { stopHandled_ = true; }
    bool StopRequested(std::chrono::milliseconds wait) override;
    bool StartWatch(const std::string& dir, const std::string& controlPath,
                    std::string& error) override;
    WatchEvent NextEvent(std::string& text) override;
    bool TakeBusyFile(const std::string& path) override;
    void DropBusyFile(const std::string& path) override;
    bool Exists(const std::string& path) override { return files_.Has(path); }
    std::optional<std::chrono::milliseconds> Age(const std::string& path) override;
    bool Remove(const std::string& path) override { return files_.Remove(path); }
    void SignalReady(int) override {}
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(files_.now()));
    }
    std::string LocalClock() override { return std::to_string(files_.now()) + "ms"; }

    // Looks without any event before the server is told to stop, so that no test hangs.
    static constexpr int kIdleLooks = 100;

private:
    // Moves the clock to the next look and lets the client take it.
    void NextLook();

    MemoryFiles files_;
    MemoryFileStore store_;
    Client client_;
    std::deque<std::pair<WatchEvent, std::string>> events_;
    std::vector<std::pair<long long, std::string>> steps_;
    int nextLook_ = 0;
    bool claimed_ = false;
    bool stopHandled_ = false;
};

}  // namespace morvane::hostsim::test
