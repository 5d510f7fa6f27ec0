// SPDX-License-Identifier: MIT
#include "memory_files.h"

#include <utility>

namespace morvane::test {

// Keeps files in a map under one key for each file, with a clock that moves only on request.
// Public calls turn their path into a key first; changes to a file's presence or text then update
// the map and end in Changed, which logs what the map now holds. MoveTo runs scripted actions, and
// Stamp dates their changes by the action's due time instead of the clock. folder_ is computed
// from dir_ and rules_, so it must stay declared after them.
MemoryFiles::MemoryFiles(std::string dir, PathRules rules)
    : dir_(std::move(dir)), rules_(rules), folder_(ParentOf(dir_ + "x", rules_)) {}

// With dir "memory/", both "a.txt" and "memory/a.txt" give "a.txt", while "other/a.txt" stays
// whole. A key given back to Key comes out unchanged, which lets the methods here pass keys to
// each other as paths.
std::string MemoryFiles::Key(const std::string& path) const {
    if (path.find_first_of(rules_.separators) == std::string::npos) {
        return path;
    }
    return ParentOf(path, rules_) == folder_ ? NameOf(path, rules_) : path;
}

const MemoryFiles::File* MemoryFiles::Find(const std::string& path) const {
    const auto found = files_.find(Key(path));
    return found == files_.end() ? nullptr : &found->second;
}

std::string MemoryFiles::Text(const std::string& path) const {
    const File* file = Find(path);
    return file ? file->text : std::string();
}

std::set<std::string> MemoryFiles::Names() const {
    std::set<std::string> names;
    for (const auto& entry : files_) {
        if (entry.first.find_first_of(rules_.separators) == std::string::npos) {
            names.insert(entry.first);
        }
    }
    return names;
}

void MemoryFiles::Put(const std::string& path, std::string text) {
    const std::string key = Key(path);
    if (key.find_first_of(rules_.separators) != std::string::npos) {
        // Remembering the folder lets a later Make in it succeed; without this FolderExists would
        // refuse it.
        folders_.insert(ParentOf(key, rules_));
    }
    const auto found = files_.find(key);
    // A write in place keeps the file's number and raises its write count. A special file is
    // replaced through Create instead, under a new number.
    if (found != files_.end() && !found->second.special) {
        found->second.text = std::move(text);
        ++found->second.writes;
        found->second.writtenMs = Stamp();
        ++writes_;
        Changed(key);
    } else {
        Create(key, std::move(text));
    }
}

void MemoryFiles::PutSpecial(const std::string& path) {
    const std::string key = Key(path);
    files_[key] = File{{}, true, ++filesMade_, 1, Stamp()};
    ++writes_;
    Changed(key);
}

void MemoryFiles::Touch(const std::string& path, const std::string& more) {
    const std::string key = Key(path);
    const auto found = files_.find(key);
    if (found != files_.end()) {
        found->second.text += more;
        ++found->second.writes;
        found->second.writtenMs = Stamp();
        ++writes_;
        Changed(key);
    }
}

void MemoryFiles::Drop(const std::string& path) {
    const std::string key = Key(path);
    // Dropping a file that isn't there logs no change.
    if (files_.erase(key) != 0) {
        Changed(key);
    }
}

bool MemoryFiles::FolderExists(const std::string& path) const {
    const std::string key = Key(path);
    return key.find_first_of(rules_.separators) == std::string::npos ||
           folders_.count(ParentOf(key, rules_)) != 0;
}

bool MemoryFiles::Make(const std::string& path, std::string text) {
    const std::string key = Key(path);
    // All refusals are checked before the map is touched, so a failed Make leaves no trace in the
    // files, counters or changes.
    if (writeFails || Fixed(key) || !FolderExists(key)) {
        return false;
    }
    Create(key, std::move(text));
    return true;
}

void MemoryFiles::Create(const std::string& key, std::string text) {
    files_[key] = File{std::move(text), false, ++filesMade_, 1, Stamp()};
    ++writes_;
    Changed(key);
}

bool MemoryFiles::Remove(const std::string& path) {
    const std::string key = Key(path);
    if (Fixed(key)) {
        // A fixed file stays, so this is true only if there was none to begin with.
        return !Has(key);
    }
    Drop(key);
    return true;
}

void MemoryFiles::Fix(const std::string& path) {
    fixed_.insert(Key(path));
}

bool MemoryFiles::Fixed(const std::string& path) const {
    return fixed_.count(Key(path)) != 0;
}

void MemoryFiles::SetWrittenMs(const std::string& path, long long ms) {
    const auto found = files_.find(Key(path));
    if (found != files_.end()) {
        found->second.writtenMs = ms;
    }
}

void MemoryFiles::At(long long ms, std::function<void(MemoryFiles&)> action) {
    script_.emplace(ms, std::move(action));
    // Moving to the present time runs an action that is already due at once, rather than at the
    // next move.
    MoveTo(now_);
}

void MemoryFiles::MoveTo(long long ms) {
    // The clock takes its final value before any action runs. Moving from 0 to 100 with an action
    // due at 30, the action sees now() as 100 but its changes are stamped 30.
    now_ = ms;
    while (!script_.empty() && script_.begin()->first <= now_) {
        auto action = std::move(script_.begin()->second);
        // The host's changes are told at the time it made them, not at the look after.
        actionMs_ = script_.begin()->first;
        // Erased before it runs, because the action may itself call At or MoveTo and would
        // otherwise find itself still first in the script.
        script_.erase(script_.begin());
        action(*this);
        actionMs_.reset();
    }
}

// Must be called after the map is updated: a key no longer found is logged as a removal.
void MemoryFiles::Changed(const std::string& key) {
    const long long ms = Stamp();
    const auto found = files_.find(key);
    if (found == files_.end()) {
        changes_.push_back({ms, NameOf(key, rules_), key, false, {}, 0, 0});
    } else {
        changes_.push_back({ms, NameOf(key, rules_), key, true, found->second.text,
                            found->second.file, found->second.writes});
    }
}

}  // namespace morvane::test
