// SPDX-License-Identifier: MIT
#include "memory_platform.h"

#include "morvane/constants.h"
#include "script.h"

namespace morvane::hostsim::test {

// Checks run from missing to special to oversized, and text is returned only when all three pass.
// A text of exactly `limit` bytes is still read; one more byte gives TooLarge.
ReadResult MemoryFileStore::Read(const std::string& path, std::size_t limit) {
    const MemoryFiles::File* file = files_.Find(path);
    if (!file) {
        return {ReadStatus::Missing, {}};
    }
    if (file->special) {
        return {ReadStatus::NotRegular, {}};
    }
    if (file->text.size() > limit) {
        return {ReadStatus::TooLarge, {}};
    }
    ReadResult result{ReadStatus::Ok, file->text};
    // Joins file number and write count, so file 3 on its second write gives "3:2". Rewriting the
    // same text still changes this value.
    result.write = std::to_string(file->file) + ":" + std::to_string(file->writes);
    return result;
}

bool MemoryFileStore::Write(const std::string& path, const TextProducer& produce, bool) {
    if (!files_.Make(path, Collect(produce))) {
        return false;
    }
    // Runs only after the file is in place, so the callback can read back the new text.
    if (onWrite) {
        onWrite(path);
    }
    return true;
}

MemoryPlatform::MemoryPlatform(std::string dir, Client client)
    : files_(std::move(dir)), store_(files_), client_(std::move(client)) {
    store_.onWrite = [this](const std::string& path) {
        // Plain concatenation: the directory must end in its separator for this to match the
        // store's path.
        if (path == files_.dir() + kStatusFileName) {
            steps_.emplace_back(files_.now(), "status written: " + files_.Text(path));
        }
    };
}

void MemoryPlatform::WriteCommand(const std::string& text) {
    files_.Make(kCommandFileName, text);
    Queue(WatchEvent::CommandWritten);
}

void MemoryPlatform::LeaveCommand(const std::string& text, long long ageMs) {
    files_.Make(kCommandFileName, text);
    // Backdates the write; at clock 0 an age of 5000 is stored as -5000, and Age() gives 5000
    // again.
    files_.SetWrittenMs(kCommandFileName, files_.now() - ageMs);
}

std::optional<std::chrono::milliseconds> MemoryPlatform::Age(const std::string& path) {
    const MemoryFiles::File* file = files_.Find(path);
    if (!file) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(files_.now() - file->writtenMs);
}

ClaimResult MemoryPlatform::ClaimDirectory(const std::string&, std::string&) {
    claimed_ = !alreadyServed;
    return alreadyServed ? ClaimResult::AlreadyServed : ClaimResult::Claimed;
}

bool MemoryPlatform::StartWatch(const std::string&, const std::string&, std::string&) {
    return true;
}

void MemoryPlatform::NextLook() {
    files_.MoveTo(static_cast<long long>(nextLook_) * kPollInterval.count());
    // The counter has already advanced when the client's body runs, so the client gets look 3 at
    // 600 ms while `nextLook_` is 4.
    client_(*this, nextLook_++);
}

// Plays the looks that fall within the wait. From 400 ms after look 2, a wait of 500 takes looks
// at 600 and 800, then sets the clock to 900. A stop queued at 600 returns true with the clock
// still at 600.
bool MemoryPlatform::StopRequested(std::chrono::milliseconds wait) {
    const long long until = files_.now() + wait.count();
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
    files_.MoveTo(until);
    return false;
}

WatchEvent MemoryPlatform::NextEvent(std::string& text) {
    for (int idle = 0; events_.empty(); ++idle) {
        // The count restarts with each call, and an event queued by the last permitted look is
        // still delivered.
        if (idle == kIdleLooks) {
            return WatchEvent::Stop;
        }
        NextLook();
    }
    // Copied, not bound by reference, because pop_front() destroys the element.
    const auto [event, eventText] = events_.front();
    events_.pop_front();
    text = eventText;
    return event;
}

bool MemoryPlatform::TakeBusyFile(const std::string& path) {
    if (!files_.Make(path, {})) {
        return false;
    }
    steps_.emplace_back(files_.now(), "busy taken");
    return true;
}

void MemoryPlatform::DropBusyFile(const std::string& path) {
    files_.Drop(path);
    steps_.emplace_back(files_.now(), "busy dropped");
}

}  // namespace morvane::hostsim::test
