// SPDX-License-Identifier: MIT
#include "memory_platform.h"

#include "morvane/constants.h"
#include "script.h"

namespace morvane::hostsim::test {

ReadResult MemoryFileStore::Read(const std::string& path, std::size_t limit) {
    const auto found = files.find(path);
    if (found == files.end()) {
        return {ReadStatus::Missing, {}};
    }
    if (found->second.text.size() > limit) {
        return {ReadStatus::TooLarge, {}};
    }
    ReadResult result{ReadStatus::Ok, found->second.text};
    result.write = std::to_string(found->second.write);
    return result;
}

bool MemoryFileStore::Write(const std::string& path, const TextProducer& produce, bool) {
    files[path] = File{Collect(produce), ++writes, 0};
    if (onWrite) {
        onWrite(path);
    }
    return true;
}

MemoryPlatform::MemoryPlatform(std::string dir, Client client)
    : dir_(std::move(dir)), client_(std::move(client)) {
    files_.onWrite = [this](const std::string& path) {
        if (path == dir_ + kStatusFileName) {
            steps_.emplace_back(nowMs_, "status written: " + files_.files[path].text);
        }
    };
}

void MemoryPlatform::WriteCommand(const std::string& text) {
    files_.files[dir_ + kCommandFileName] = MemoryFileStore::File{text, ++files_.writes, nowMs_};
    Queue(WatchEvent::CommandWritten);
}

void MemoryPlatform::LeaveCommand(const std::string& text, long long ageMs) {
    files_.files[dir_ + kCommandFileName] =
        MemoryFileStore::File{text, ++files_.writes, nowMs_ - ageMs};
}

std::optional<std::chrono::milliseconds> MemoryPlatform::Age(const std::string& path) {
    const auto found = files_.files.find(path);
    if (found == files_.files.end()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(nowMs_ - found->second.writtenMs);
}

std::string MemoryPlatform::Text(const char* name) const {
    const auto found = files_.files.find(dir_ + name);
    return found == files_.files.end() ? std::string() : found->second.text;
}

ClaimResult MemoryPlatform::ClaimDirectory(const std::string&, std::string&) {
    claimed_ = !alreadyServed;
    return alreadyServed ? ClaimResult::AlreadyServed : ClaimResult::Claimed;
}

bool MemoryPlatform::StartWatch(const std::string&, const std::string&, std::string&) {
    return true;
}

void MemoryPlatform::NextLook() {
    nowMs_ = static_cast<long long>(nextLook_) * kPollInterval.count();
    client_(*this, nextLook_++);
}

bool MemoryPlatform::StopRequested(std::chrono::milliseconds wait) {
    const long long until = nowMs_ + wait.count();
    while (static_cast<long long>(nextLook_) * kPollInterval.count() <= until) {
        NextLook();
        // A stop request is seen at once; anything else waits for the server's next look.
        for (auto at = events_.begin(); at != events_.end(); ++at) {
            if (at->first == WatchEvent::Stop) {
                events_.erase(at);
                return true;
            }
        }
    }
    nowMs_ = until;
    return false;
}

WatchEvent MemoryPlatform::NextEvent(std::string& text) {
    for (int idle = 0; events_.empty(); ++idle) {
        if (idle == kIdleLooks) {
            return WatchEvent::Stop;
        }
        NextLook();
    }
    const auto [event, eventText] = events_.front();
    events_.pop_front();
    text = eventText;
    return event;
}

bool MemoryPlatform::TakeBusyFile(const std::string& path) {
    files_.files[path] = MemoryFileStore::File{};
    steps_.emplace_back(nowMs_, "busy taken");
    return true;
}

void MemoryPlatform::DropBusyFile(const std::string& path) {
    files_.files.erase(path);
    steps_.emplace_back(nowMs_, "busy dropped");
}

bool MemoryPlatform::Remove(const std::string& path) {
    files_.files.erase(path);
    return true;
}

}  // namespace morvane::hostsim::test
