// SPDX-License-Identifier: MIT
// How the host reads a file on every platform's disk: bounded, and never blocked.
#include "file_store.h"
#include "morvane/regular_file.h"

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

}  // namespace morvane::hostsim
