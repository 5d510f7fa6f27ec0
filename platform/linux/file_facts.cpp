// SPDX-License-Identifier: MIT
#include "morvane/file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "unique_fd.h"

namespace morvane {

// Answers questions about a path from its metadata, and can make sure that a regular file stands
// there. SomethingAt looks at the entry itself, so a dangling link counts, while WrittenAgo and
// ListedWriteOf follow links to the target.
bool SomethingAt(const std::string& path) noexcept {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::optional<std::chrono::milliseconds> WrittenAgo(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Seconds and nanoseconds are joined in the system clock's own unit; a modification time in
    // the future gives a negative age.
    const auto written = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() -
                                                                 written);
}

std::optional<ListedWrite> ListedWriteOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // Device 2049, inode 77, size 5 and time 100 s 7 ns give "2049:77:5:100.7": the nanoseconds
    // are not padded, so the text is for comparing, not for reading as a decimal.
    return ListedWrite{std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
                           std::to_string(info.st_size) + ":" +
                           std::to_string(info.st_mtim.tv_sec) + "." +
                           std::to_string(info.st_mtim.tv_nsec),
                       static_cast<std::uint64_t>(info.st_size)};
}

bool MakeRegularFile(const std::string& path) noexcept {
    // Without O_TRUNC an existing file keeps its content.
    const UniqueFd fd(
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    return fd.valid() && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace morvane
