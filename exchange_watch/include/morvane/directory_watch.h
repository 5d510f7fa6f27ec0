// SPDX-License-Identifier: MIT
// Watching the exchange directory from outside, far more finely than the library's 200 ms
// looks: inotify on Linux, a look every 5 ms on Windows. Only regular files are ever opened,
// never for longer than a bounded read.
#pragma once

#include <memory>
#include <string>

#include "morvane/snapshot.h"

namespace morvane {

// The most read from the start of an exchange file: the longest command text, and more than
// the library reads of a status.
inline constexpr std::size_t kWatchedHeadBytes = 512;

class DirectoryWatch {
public:
    enum class Wake {
        Changed,  // something in the directory changed (or, where changes are not told, a look is
                  // due)
        Quiet,    // the wait ended with no change
        Lost,     // the directory was removed or moved away
        Failed,   // errno says why
        Stop,     // a stop request came (stop_request.h)
        Input,    // the wait's input descriptor can be read
    };

    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // `dir` ends in a path separator. False, with `error` set, when it cannot be watched.
    bool Open(const std::string& dir, std::string& error);
    // Waits up to `ms` (-1: for as long as it takes) for a change, a stop request, or, on POSIX,
    // input on the descriptor `input` (-1 for none). A change comes before input. On Windows,
    // where every wait is a look of at most 5 ms, there is no input descriptor.
    Wake Wait(int ms, int input = -1);
    // The four exchange files as they are now, which of them were made since the last snapshot
    // (where the platform tells changes), and whether the watch fell behind since.
    Snapshot Take();
    // How many times the command file was written and closed, or moved in, since the last call,
    // where the platform tells it (always 0 on Windows, whose looks tell a new write instead).
    int TakeCommandWrites();

    struct State;  // the platform's own

private:
    std::unique_ptr<State> state_;
};

}  // namespace morvane
