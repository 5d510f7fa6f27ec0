// SPDX-License-Identifier: MIT
// The host's files on this machine's disk, through the platform layer: reads bounded and never
// blocked, writes that replace a file whole, and this machine's path rules.
#include "file_store.h"
#include "morvane/directory.h"
#include "morvane/path_rules.h"
#include "morvane/regular_file.h"
#include "morvane/replace_whole.h"

namespace morvane::hostsim {

ReadResult DiskFileStore::Read(const std::string& path, std::size_t limit) {
    // Looked at before it is opened, and opened without blocking, so a FIFO or a device at the
    // path never holds the host.
    RegularFile file(path, RegularFile::Links::Follow);
    if (!file.open()) {
        return {file.special() ? ReadStatus::NotRegular : ReadStatus::Missing, {}};
    }
    ReadResult result = ReadWithin(file.size(), limit, [&file](char* buffer, std::size_t capacity) {
        return file.Read(buffer, capacity);
    });
    result.write = file.Write();
    return result;
}

bool DiskFileStore::Write(const std::string& path, const TextProducer& produce, bool durable) {
    if (!IsWritableName(NameOf(path, Paths()))) {
        return false;
    }
    return static_cast<bool>(ReplaceWhole(
        path, [&produce](const PieceWriter& write) { return WriteProduced(produce, write); },
        durable));
}

PathRules DiskFileStore::Paths() const {
    return ThisMachinesPaths();
}

bool DiskFileStore::SameDirectory(const std::string& a, const std::string& b) {
    return IsSameDirectory(a, b);
}

}  // namespace morvane::hostsim
