// SPDX-License-Identifier: MIT
#include "memory_exchange.h"

namespace morvane::test {

namespace {

// Serves the engine's file calls and sleeps from a MemoryFiles store. Each table entry is a
// captureless function that gets its object back from the `self` pointer through Of. The table and
// the sleep function passed on by Context both hold this object's address, so it must outlive
// their use. A sleep moves the store's clock, so the host actions due by then have run before the
// engine probes again.
MemoryExchange& Of(void* self) {
    return *static_cast<MemoryExchange*>(self);
}

}  // namespace

MemoryExchange::MemoryExchange(MemoryFiles& files) : files_(files) {
    table_.self = this;
    table_.probe = [](void* self, const std::string& path) noexcept {
        MemoryExchange& m = Of(self);
        const MemoryFiles::File* file = m.files_.Find(path);
        const FileState state = !file           ? FileState::Absent
                                : file->special ? FileState::Special
                                                : FileState::Readable;
        m.probes_.push_back({m.files_.now(), NameOf(path, m.files_.rules()), state});
        return state;
    };
    table_.remove = [](void* self, const std::string& path) noexcept {
        return Of(self).files_.Remove(path);
    };
    table_.writeWhole = [](void* self, const std::string& path, const char* text) noexcept {
        return Of(self).files_.Make(path, text);
    };
    table_.readFirstLine = [](void* self, const std::string& path, char* line,
                              std::size_t size) noexcept {
        const MemoryFiles::File* file = Of(self).files_.Find(path);
        // A special file is there for probe but has no line to give, so it answers -1 as a missing
        // one does.
        if (!file || file->special) {
            return -1;
        }
        return CopyFirstLine(file->text, line, size);
    };
}

ExchangeContext MemoryExchange::Context() {
    return ShippedContext(files_.dir(), table_, [this](std::chrono::milliseconds delay) {
        ++sleeps_;
        // From 100, a delay of 50 with lateMsPerSleep at 7 moves the clock to 157.
        files_.MoveTo(files_.now() + delay.count() + lateMsPerSleep);
        if (afterSleep) {
            afterSleep();
        }
    });
}

}  // namespace morvane::test
