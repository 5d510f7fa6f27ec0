#include "file_store.h"

#include "morvane/constants.h"
#include "path_parts.h"

namespace morvane::hostsim {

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

bool CommandFileStore::IsExchangeFile(const std::string& path) const {
    const std::string name = NameOf(path);
    bool named = false;
    for (const char* file : {kCommandFileName, kBusyFileName, kStatusFileName, kReplyFileName}) {
        named = named || name == file;
    }
    if (!named) {
        return false;
    }
    return SameDirectory(ParentOf(path), exchangeDir_);
}

ReadResult CommandFileStore::Read(const std::string& path, std::size_t limit) {
    if (IsExchangeFile(path)) {
        return {ReadStatus::Refused, {}};
    }
    return files_.Read(path, limit);
}

bool CommandFileStore::Write(const std::string& path, const TextProducer& produce, bool durable) {
    return !IsExchangeFile(path) && files_.Write(path, produce, durable);
}

}  // namespace morvane::hostsim
