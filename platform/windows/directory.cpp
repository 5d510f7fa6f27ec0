// SPDX-License-Identifier: MIT
#include "morvane/directory.h"

#include <windows.h>

#include <optional>
#include <tuple>

namespace morvane {

namespace {

// Volume and file index of the directory `path` names.
std::optional<std::tuple<DWORD, DWORD, DWORD>> DirectoryId(const std::string& path) {
    // CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Full sharing lets others
    // go on reading, writing and deleting meanwhile.
    const HANDLE dir = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // The flag lets plain files open as well, so the attribute has to rule them out.
    const bool known = ::GetFileInformationByHandle(dir, &info) != 0 &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(dir);
    if (!known) {
        return std::nullopt;
    }
    // The index is 64 bits in two halves and identifies a file only within its volume, so the
    // serial number goes with it.
    return std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

}  // namespace

bool IsSameDirectory(const std::string& a, const std::string& b) noexcept {
    const auto first = DirectoryId(a);
    // Two empty optionals compare equal, so without the test of first two missing directories
    // would count as the same.
    return first && first == DirectoryId(b);
}

// An empty result means only that the attributes show no obstacle; access rights are not looked
// at, so a write may still fail.
std::string WhyUnwritable(const std::string& directory) {
    const DWORD attributes = ::GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return "no such directory";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "not a directory";
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "the directory is read-only";
    }
    return {};
}

}  // namespace morvane
