// SPDX-License-Identifier: MIT
#include "file_store.h"

#include <vector>

#include "morvane/path_rules.h"

namespace morvane::hostsim {

// Puts read results into words and supplies the bounded reading and piecewise writing that a disk
// store builds on; the actual input and output come in as callbacks. CommandFileStore wraps
// another store and tests a path against the exchange files before passing a read or write on.
// HostModel is given that wrapper, so a refusal made here comes back from it as a command's
// outcome. The test asks the wrapped store whether two directories are the same.
const char* Describe(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok: return "read";
        case ReadStatus::Missing: return "missing or not readable";
        case ReadStatus::NotRegular: return "not a regular file";
        case ReadStatus::TooLarge: return "too large";
        case ReadStatus::Failed: return "read error";
        case ReadStatus::Refused: return "an exchange file";
    }
    return "unreadable";
}

ReadResult ReadWithin(unsigned long long size, std::size_t limit, const ReadSome& readSome) {
    if (size > limit) {
        return {ReadStatus::TooLarge, {}};
    }
    ReadResult result{ReadStatus::Ok, {}};
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long long got = readSome(buffer.data(), buffer.size());
        if (got < 0) {
            return {ReadStatus::Failed, {}};
        }
        if (got == 0) {
            return result;
        }
        // The limit itself is allowed: with a limit of 100 and 90 bytes held, 10 more pass, while
        // 11 more discard everything read so far.
        if (result.text.size() + static_cast<std::size_t>(got) > limit) {
            return {ReadStatus::TooLarge, {}};
        }
        result.text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

bool WriteProduced(const TextProducer& produce,
                   const std::function<bool(const std::string& piece)>& writeAll) {
    std::string piece;
    for (bool more = true; more;) {
        piece.clear();
        // The last piece arrives together with false, so it is written before the loop ends.
        // WriteAtomically depends on this: it hands over its whole text and returns false in the
        // same call.
        more = produce(piece);
        if (!writeAll(piece)) {
            return false;
        }
    }
    return true;
}

bool FileStore::SameDirectory(const std::string& a, const std::string& b) {
    const char* separators = Paths().separators;
    const auto trimmed = [separators](std::string path) {
        // Stops at one character so that a root such as "/" survives; "/a//" becomes "/a".
        while (path.size() > 1 && path.find_last_of(separators) == path.size() - 1) {
            path.pop_back();
        }
        return path;
    };
    return trimmed(a) == trimmed(b);
}

bool IsWritableName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

bool CommandFileStore::IsExchangeFile(const std::string& path) const {
    return morvane::IsExchangeFile(
        path, exchangeDir_, Paths(),
        [this](const std::string& a, const std::string& b) { return files_.SameDirectory(a, b); });
}

ReadResult CommandFileStore::Read(const std::string& path, std::size_t limit) {
    if (IsExchangeFile(path)) {
        return {ReadStatus::Refused, {}};
    }
    return files_.Read(path, limit);
}

bool CommandFileStore::Write(const std::string& path, const TextProducer& produce, bool durable) {
    // A refused path never runs the producer, and the caller sees the same false as for a failed
    // write.
    return !IsExchangeFile(path) && files_.Write(path, produce, durable);
}

}  // namespace morvane::hostsim
