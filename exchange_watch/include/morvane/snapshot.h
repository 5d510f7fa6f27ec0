// SPDX-License-Identifier: MIT
// What the watch sees of the exchange directory at a moment. Plain values: the watch makes
// them, the observer and tests read them.
#pragma once

#include <chrono>

#include <cstdint>
#include <string>

namespace morvane {

// One exchange file as seen at a moment.
struct FileView {
    bool present = false;  // something stands at the path
    bool regular = false;  // and it is a regular file, which alone is ever read
    std::uint64_t size = 0;
    std::string head;          // its first bytes, bounded
    std::string stamp;         // which write it is: changes whenever the file is written again
    bool appeared = false;     // made since the last snapshot, even if gone again by now
    long long modifiedNs = 0;  // a regular file's last write, on the system clock (ns since 1970)
    // Its making, where the platform tells it (0 where not): a host that writes to a file after
    // it was made moves its last write, not this.
    long long createdNs = 0;
};

struct Snapshot {
    FileView command, busy, status, reply;
    // The watch fell behind: a command or status file may have come and gone since the last
    // snapshot without being seen. A starved watch can miss a whole status, which lives only
    // two of the library's looks.
    bool blind = false;
    // How many times the command file was made since the last snapshot, where the platform tells
    // it (0 where it does not): each is one exchange, seen or not.
    int commandsMade = 0;
    // The platform tells each file's making (appeared), so that a file written again without
    // being made anew is known to be the same file.
    bool creationsTold = false;
    // The events put the busy file's making before the status's last write since the last
    // snapshot, where the platform tells it: a busy file that came and went while the last
    // snapshot looked, after it had read the events, may have stood before a status it saw.
    bool busyBeforeStatus = false;
    // The system clock when the snapshot was taken (ns since 1970), which puts a file's
    // modification time on the watch's clock; and when its looks began, before which any file
    // it does not show was made (0 where unknown).
    long long takenNs = 0;
    long long startedNs = 0;
    // The steady clock at the moment of takenNs (ns since its epoch): the watch's own clock, so
    // that the snapshot is put when it was taken, however late its caller gets to it.
    long long steadyNs = 0;
};

// The ms from `start` to when `snapshot` was taken, on the steady clock.
inline long long MsSince(const Snapshot& snapshot, std::chrono::steady_clock::time_point start) {
    const std::chrono::steady_clock::time_point taken{std::chrono::nanoseconds(snapshot.steadyNs)};
    return std::chrono::duration_cast<std::chrono::milliseconds>(taken - start).count();
}

// The longest time between two looks of a watch that only looks (no change events) before it
// counts as having fallen behind: well under the shortest life of a status file.
inline constexpr long long kWatchGapLimitMs = 100;

}  // namespace morvane
