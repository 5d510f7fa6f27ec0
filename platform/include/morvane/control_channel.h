// SPDX-License-Identifier: MIT
// Text handed to a running process from outside while it works: on Linux a FIFO, made if
// missing and read as it is written; on Windows a file, made if missing, read as lines are
// appended to it (what it held when opened is not read). Reads are bounded portions and never
// block.
#pragma once

#include <cstdint>
#include <string>

namespace morvane {

class ControlChannel {
public:
    enum class Kind { Fifo, AppendedFile };
    // What the channel is on this machine.
    static Kind ThisMachines() noexcept;

    ControlChannel() = default;
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Makes the channel at `path` if nothing is there, and opens it (closing the one open); false,
    // with `error` saying why, when it cannot, or when what is there is not a channel.
    bool Open(const std::string& path, std::string& error);
    // The descriptor a wait watches for input (DirectoryChanges::Wait), or -1 where the channel
    // is read at each look instead.
    int Descriptor() const noexcept;
    // What came since the last read, a bounded portion; "" for nothing.
    std::string Read();
    // What stands at the path is no longer the channel opened (removed, or replaced): told of a
    // FIFO, never of a file, which is opened anew at each read.
    bool Gone() const;

private:
    std::string path_;
    std::intptr_t handle_ = -1;             // the FIFO's read end
    std::intptr_t keeper_ = -1;             // a writer of our own, so the FIFO never reads as ended
    std::uint64_t device_ = 0, index_ = 0;  // what was opened
    // The file's bytes read, where the channel is a file read at each look.
    [[maybe_unused]] std::uint64_t offset_ = 0;
};

}  // namespace morvane
