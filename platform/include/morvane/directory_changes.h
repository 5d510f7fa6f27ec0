// SPDX-License-Identifier: MIT
// Word of what changes in one directory. On Linux inotify tells each change of a name at once;
// on Windows none is told, and each wait is a look of at most a given interval, after which the
// caller looks at the files itself. A stop request (stop_request.h) ends any wait.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace morvane {

// One name's change, as the platform tells it.
struct DirectoryChange {
    const char* name;
    bool made;      // created, or moved in
    bool finished;  // written and closed, or moved in: a write is whole
    bool written;   // its content changed: modified, written and closed, or moved in
};

class DirectoryChanges {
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

    // Where changes are not told, each wait lasts at most `lookMs`.
    explicit DirectoryChanges(int lookMs);
    ~DirectoryChanges();
    DirectoryChanges(const DirectoryChanges&) = delete;
    DirectoryChanges& operator=(const DirectoryChanges&) = delete;

    // Whether this platform tells each change (and so each file's making).
    static bool Told() noexcept;

    // `dir` ends in a path separator. False, with `error` set, when it cannot be watched.
    bool Open(const std::string& dir, std::string& error);
    // Waits up to `ms` (-1: for as long as it takes) for a change, a stop request, or, where
    // there are descriptors to wait on, input on `input` (-1 for none). A stop request comes
    // first, then a change, then input.
    Wake Wait(int ms, int input = -1);
    // Hands every change told since the last call to `each`, in order; true when the directory
    // itself went.
    bool Read(const std::function<void(const DirectoryChange&)>& each);

    struct State;  // the platform's own

private:
    std::unique_ptr<State> state_;
    int lookMs_;
};

}  // namespace morvane
