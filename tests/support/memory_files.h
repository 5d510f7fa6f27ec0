// SPDX-License-Identifier: MIT
// Files held in memory on a virtual clock: the one fake of what every part does with files. A
// directory of files with their texts, each file's making and each write numbered, special
// files, faults no real directory gives an ordinary user (a full disk, another user's file, a
// missing folder), every change in order as a watch could see it, and a clock that moves only
// when a test or an adapter moves it, running the host's actions due by then. Each part's view
// is a thin layer over it: the library's file table (memory_exchange.h), a host scripted look
// by look (tests/interface/scripted_host.h), the stand-in's file store and platform
// (tests/hostsim/memory_platform.h).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "morvane/path_rules.h"

namespace morvane::test {

class MemoryFiles {
public:
    // `dir`, ending in a separator, is the directory a bare name lies in (the exchange
    // directory); paths elsewhere are files of other folders.
    explicit MemoryFiles(std::string dir = "memory/", PathRules rules = kPosixPaths);
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    const std::string& dir() const { return dir_; }
    const PathRules& rules() const { return rules_; }

    struct File {
        std::string text;
        bool special = false;  // a FIFO, a device, a directory
        int file = 0;          // which file it is: a new one each time one is made
        int writes = 0;        // which write of that file
        long long writtenMs = 0;
    };
    // The file at `path` (or a bare name in the directory); null when there is none.
    const File* Find(const std::string& path) const;
    bool Has(const std::string& path) const { return Find(path) != nullptr; }
    std::string Text(const std::string& path) const;
    // The names of the directory's files.
    std::set<std::string> Names() const;

    // A host's or a test's hand, which no fault stops and which makes folders as it goes: a
    // write in place when a regular file is there, else a new file.
    void Put(const std::string& path, std::string text);
    void PutSpecial(const std::string& path);
    // A change in place: the file's time changes and its text grows by `more`; the same file.
    void Touch(const std::string& path, const std::string& more = {});
    void Drop(const std::string& path);

    // The parts' own hand, as their disk code does it. Make creates the file anew (a
    // replacement, or a file made whole); false, with nothing changed, on a fault or a missing
    // folder. Remove is true when nothing is left at `path`.
    bool Make(const std::string& path, std::string text);
    bool Remove(const std::string& path);
    // Whether a file may be made at `path`: its folder is there.
    bool FolderExists(const std::string& path) const;

    // Faults.
    bool writeFails = false;            // nothing can be written whole (a full disk)
    void Fix(const std::string& path);  // another user's: cannot be written or removed
    bool Fixed(const std::string& path) const;

    // The clock, in ms. `action` runs once the clock has reached `ms`; its changes are told at
    // that time.
    long long now() const { return now_; }
    void At(long long ms, std::function<void(MemoryFiles&)> action);
    void MoveTo(long long ms);
    // When the file at `path` was last written, by this clock.
    void SetWrittenMs(const std::string& path, long long ms);

    // Every change of a file, by every hand, in order: what a watch could see.
    struct Change {
        long long ms;
        std::string name;  // the last name of its path
        std::string path;
        bool present;
        std::string text;
        int file;
        int writes;
    };
    const std::vector<Change>& changes() const { return changes_; }
    // How many writes there were, by every hand.
    int writes() const { return writes_; }

private:
    // A bare name or a path in the directory keys by its name; any other path by itself.
    std::string Key(const std::string& path) const;
    void Create(const std::string& key, std::string text);
    void Changed(const std::string& key);
    long long Stamp() const { return actionMs_.value_or(now_); }

    std::string dir_;
    PathRules rules_;
    std::string folder_;  // dir_ as ParentOf spells it
    std::map<std::string, File> files_;
    std::set<std::string> folders_;
    std::set<std::string> fixed_;
    std::multimap<long long, std::function<void(MemoryFiles&)>> script_;
    std::vector<Change> changes_;
    std::optional<long long> actionMs_;
    int filesMade_ = 0;
    int writes_ = 0;
    long long now_ = 0;
};

}  // namespace morvane::test
