// SPDX-License-Identifier: MIT
// Linux: inotify tells every change of a name in the directory at once.
#include "morvane/directory_changes.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "stop_pipe.h"

namespace morvane {

// Turns the inotify events of one directory into wake-ups and reports by name. Open sets the
// watch, Wait sleeps until a stop request, an event or input arrives, and Read then drains the
// queue, which Wait leaves untouched. State owns the descriptor, so destroying it ends the watch
// too.
struct DirectoryChanges::State {
    int inotify = -1;
    ~State() {
        if (inotify >= 0) {
            close(inotify);
        }
    }
};

DirectoryChanges::DirectoryChanges(int lookMs)
    : state_(std::make_unique<State>()), lookMs_(lookMs) {}
DirectoryChanges::~DirectoryChanges() = default;

bool DirectoryChanges::Told() noexcept {
    return true;
}

bool DirectoryChanges::Open(const std::string& dir, std::string& error) {
    (void)lookMs_;  // every change is told: no looks
    // Non-blocking, since Read goes on until the queue is empty and would hang there otherwise.
    state_->inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    constexpr auto kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (state_->inotify < 0 || inotify_add_watch(state_->inotify, dir.c_str(), kEvents) < 0) {
        error = "cannot watch " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

DirectoryChanges::Wake DirectoryChanges::Wait(int ms, int input) {
    // The stop pipe first, so that a request is never kept waiting by a busy directory.
    pollfd fds[3] = {
        {StopRequestFd(), POLLIN, 0}, {state_->inotify, POLLIN, 0}, {input, POLLIN, 0}};
    const int ready = poll(fds, input >= 0 ? 3 : 2, ms);
    if (ready < 0) {
        // A signal that interrupts the poll counts as a quiet wake, not a failure.
        return errno == EINTR ? Wake::Quiet : Wake::Failed;
    }
    if (fds[0].revents != 0) {
        return Wake::Stop;
    }
    // With no stop and no event, a positive count can only mean input. If both are ready, Changed
    // wins and the input stays pending for a later Wait.
    if (fds[1].revents == 0) {
        return ready == 0 ? Wake::Quiet : Wake::Input;
    }
    return Wake::Changed;
}

bool DirectoryChanges::Read(const std::function<void(const DirectoryChange&)>& each) {
    alignas(inotify_event) char events[4096];
    bool lost = false;
    for (;;) {
        const ssize_t length = read(state_->inotify, events, sizeof events);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            lost = lost || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
            if (event->len != 0) {
                const auto mask = event->mask;
                // A move into the directory sets all three flags, a bare create only the first, a
                // deletion none.
                each({event->name, (mask & (IN_CREATE | IN_MOVED_TO)) != 0,
                      (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0,
                      (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO)) != 0});
            }
            // The length includes the name's padding: a 16-byte header with len 16 advances by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return lost;
}

}  // namespace morvane
