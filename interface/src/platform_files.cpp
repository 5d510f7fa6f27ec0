// SPDX-License-Identifier: MIT
// Every operation opens only a regular file and never blocks, so a FIFO planted at an exchange
// path is never waited on.
#include "platform_files.h"

#include "morvane/regular_file.h"
#include "morvane/small_file.h"

namespace morvane::os {

namespace {

FileState Probe(void*, const std::string& path) noexcept {
    const RegularFile file(path, RegularFile::Links::Follow);
    if (file.open()) {
        return FileState::Readable;
    }
    return file.special() ? FileState::Special : FileState::Absent;
}

bool Remove(void*, const std::string& path) noexcept {
    return RemoveFile(path);
}

bool Write(void*, const std::string& path, const char* text) noexcept {
    return WriteWhole(path, text);
}

int ReadLine(void*, const std::string& path, char* line, std::size_t size) noexcept {
    return ReadFirstLine(path, line, size);
}

}  // namespace

const ExchangeFiles& PlatformFiles() noexcept {
    static const ExchangeFiles files{nullptr, Probe, Remove, Write, ReadLine};
    return files;
}

}  // namespace morvane::os
