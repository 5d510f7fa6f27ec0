// SPDX-License-Identifier: MIT
#include "morvane/file_facts.h"

#include <windows.h>

#include "handle.h"

namespace morvane {

namespace {

// Answers questions about files from their attributes, without opening them; only MakeRegularFile
// opens or creates one. Ticks joins the two halves of a FILETIME into one count of 100-nanosecond
// steps, which serves both the age in WrittenAgo and the stamp in ListedWriteOf.
long long Ticks(const FILETIME& time) {
    return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

bool SomethingAt(const std::string& path) noexcept {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::chrono::milliseconds> WrittenAgo(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
        return std::nullopt;
    }
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // 10000 ticks make a millisecond, so a difference of 25000000 gives 2500. A write time ahead
    // of the clock gives a negative age.
    return std::chrono::milliseconds((Ticks(now) - Ticks(info.ftLastWriteTime)) / 10000);
}

std::optional<ListedWrite> ListedWriteOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return std::nullopt;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // With the creation time in the stamp, a file made anew with the same size and write time can
    // still be told apart.
    return ListedWrite{std::to_string(Ticks(info.ftCreationTime)) + ":" +
                           std::to_string(Ticks(info.ftLastWriteTime)) + ":" + std::to_string(size),
                       size};
}

bool MakeRegularFile(const std::string& path) noexcept {
    // OPEN_ALWAYS keeps the content of an existing file, and a link is opened itself, not
    // followed.
    const Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() && IsDiskFile(file.get());
}

}  // namespace morvane
