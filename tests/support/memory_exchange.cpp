// SPDX-License-Identifier: MIT
#include "memory_exchange.h"

#include <algorithm>
#include <cstring>

#include "morvane/constants.h"

namespace morvane::test {

namespace {

MemoryExchange& Of(void* self) {
    return *static_cast<MemoryExchange*>(self);
}

}  // namespace

MemoryExchange::MemoryExchange() {
    files_.self = this;
    files_.probe = [](void* self, const std::string& path) noexcept {
        MemoryExchange& m = Of(self);
        const std::string name = NameOf(path);
        const auto found = m.entries_.find(name);
        const FileState state = found == m.entries_.end() ? FileState::Absent
                                : found->second.special   ? FileState::Special
                                                          : FileState::Readable;
        m.probes_.push_back({m.now_, name, state});
        return state;
    };
    files_.remove = [](void* self, const std::string& path) noexcept {
        MemoryExchange& m = Of(self);
        const std::string name = NameOf(path);
        if (m.fixed.count(name) != 0) {
            return !m.Has(name);
        }
        if (m.entries_.erase(name) != 0) {
            m.Changed(name);
        }
        return true;
    };
    files_.writeWhole = [](void* self, const std::string& path, const char* text) noexcept {
        MemoryExchange& m = Of(self);
        const std::string name = NameOf(path);
        if (m.writeFails || m.fixed.count(name) != 0) {
            return false;
        }
        m.entries_[name] = Entry{text, false, ++m.filesMade_, 1};
        m.Changed(name);
        return true;
    };
    files_.readFirstLine = [](void* self, const std::string& path, char* line,
                              std::size_t size) noexcept {
        MemoryExchange& m = Of(self);
        const auto found = m.entries_.find(NameOf(path));
        if (found == m.entries_.end() || found->second.special) {
            return -1;
        }
        return CopyFirstLine(found->second.text, line, size);
    };
}

void MemoryExchange::At(long long ms, std::function<void(MemoryExchange&)> action) {
    script_.emplace(ms, std::move(action));
    RunDue();
}

void MemoryExchange::Put(const std::string& name, std::string text) {
    // Written in place when it is there, made anew when it is not.
    const auto found = entries_.find(name);
    if (found != entries_.end() && !found->second.special) {
        found->second.text = std::move(text);
        ++found->second.writes;
    } else {
        entries_[name] = Entry{std::move(text), false, ++filesMade_, 1};
    }
    Changed(name);
}

void MemoryExchange::PutSpecial(const std::string& name) {
    entries_[name] = Entry{{}, true, ++filesMade_, 1};
    Changed(name);
}

void MemoryExchange::Drop(const std::string& name) {
    if (entries_.erase(name) != 0) {
        Changed(name);
    }
}

void MemoryExchange::Touch(const std::string& name, const std::string& more) {
    const auto found = entries_.find(name);
    if (found != entries_.end()) {
        found->second.text += more;
        ++found->second.writes;
        Changed(name);
    }
}

void MemoryExchange::Changed(const std::string& name) {
    const auto found = entries_.find(name);
    if (found == entries_.end()) {
        changes_.push_back({actionMs_.value_or(now_), name, false, {}, 0, 0});
    } else {
        changes_.push_back({actionMs_.value_or(now_), name, true, found->second.text,
                            found->second.file, found->second.writes});
    }
}

bool MemoryExchange::Has(const std::string& name) const {
    return entries_.count(name) != 0;
}

std::string MemoryExchange::Text(const std::string& name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? std::string() : found->second.text;
}

std::set<std::string> MemoryExchange::Names() const {
    std::set<std::string> names;
    for (const auto& entry : entries_) {
        names.insert(entry.first);
    }
    return names;
}

ExchangeContext MemoryExchange::Context() {
    return ShippedContext(Directory(), files_, [this](std::chrono::milliseconds delay) {
        ++sleeps_;
        now_ += delay.count() + lateMsPerSleep;
        RunDue();
    });
}

std::string MemoryExchange::NameOf(const std::string& path) {
    return path.substr(std::strlen(Directory()));
}

void MemoryExchange::RunDue() {
    while (!script_.empty() && script_.begin()->first <= now_) {
        auto action = std::move(script_.begin()->second);
        // The host's changes are told at the time it made them, not at the look after.
        actionMs_ = script_.begin()->first;
        script_.erase(script_.begin());
        action(*this);
        actionMs_.reset();
    }
}

}  // namespace morvane::test
