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
        m.entries_.erase(name);
        return true;
    };
    files_.writeWhole = [](void* self, const std::string& path, const char* text) noexcept {
        MemoryExchange& m = Of(self);
        const std::string name = NameOf(path);
        if (m.writeFails || m.fixed.count(name) != 0) {
            return false;
        }
        m.entries_[name] = Entry{text, false};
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
    entries_[name] = Entry{std::move(text), false};
}

void MemoryExchange::PutSpecial(const std::string& name) {
    entries_[name] = Entry{{}, true};
}

void MemoryExchange::Drop(const std::string& name) {
    entries_.erase(name);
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
        now_ += delay.count();
        RunDue();
    });
}

std::string MemoryExchange::NameOf(const std::string& path) {
    return path.substr(std::strlen(Directory()));
}

void MemoryExchange::RunDue() {
    while (!script_.empty() && script_.begin()->first <= now_) {
        auto action = std::move(script_.begin()->second);
        script_.erase(script_.begin());
        action(*this);
    }
}

}  // namespace morvane::test
