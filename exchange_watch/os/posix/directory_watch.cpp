// SPDX-License-Identifier: MIT
// The watch on Linux: inotify tells every change of a file in the directory at once.
#include "morvane/directory_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "file_look.h"
#include "morvane/constants.h"
#include "stop_pipe.h"

namespace morvane {

struct DirectoryWatch::State {
    std::string dir;
    int inotify = -1;
    // Which exchange files were made since the last snapshot, told by their events.
    bool commandMade = false, busyMade = false, statusMade = false;
    int commandsMade = 0;
    int commandWrites = 0;
    bool busyBeforeStatus = false;  // a status written after the busy file was made
    bool statusWritten = false;     // a status written since the last snapshot
    bool lost = false;              // told by events read for a snapshot, for the next wait
    ~State() {
        if (inotify >= 0) {
            close(inotify);
        }
    }
};

DirectoryWatch::DirectoryWatch() : state_(std::make_unique<State>()) {}
DirectoryWatch::~DirectoryWatch() = default;

bool DirectoryWatch::Open(const std::string& dir, std::string& error) {
    state_->dir = dir;
    state_->inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    constexpr auto kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (state_->inotify < 0 || inotify_add_watch(state_->inotify, dir.c_str(), kEvents) < 0) {
        error = "cannot watch " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// Reads every queued event into `state`; true when the directory itself went.
bool ReadEvents(DirectoryWatch::State& state) {
    alignas(inotify_event) char events[4096];
    bool lost = false;
    for (;;) {
        const ssize_t length = read(state.inotify, events, sizeof events);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            lost = lost || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
            // A host may take and drop its busy file within a millisecond, and a starved watch
            // may miss a command or status file whole: the events keep them.
            if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 && event->len != 0 &&
                std::strcmp(event->name, kCommandFileName) == 0) {
                ++state.commandWrites;
            }
            if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 && event->len != 0 &&
                std::strcmp(event->name, kStatusFileName) == 0) {
                state.busyBeforeStatus |= state.busyMade;
            }
            if ((event->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 &&
                event->len != 0 && std::strcmp(event->name, kStatusFileName) == 0) {
                state.statusWritten = true;
            }
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event->len != 0) {
                const bool command = std::strcmp(event->name, kCommandFileName) == 0;
                state.commandMade |= command;
                state.commandsMade += command ? 1 : 0;
                state.busyMade |= std::strcmp(event->name, kBusyFileName) == 0;
                state.statusMade |= std::strcmp(event->name, kStatusFileName) == 0;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return lost;
}

}  // namespace

DirectoryWatch::Wake DirectoryWatch::Wait(int ms, int input) {
    if (std::exchange(state_->lost, false)) {
        return Wake::Lost;
    }
    // The stop pipe first, so that a request is never kept waiting by a busy directory.
    pollfd fds[3] = {
        {StopRequestFd(), POLLIN, 0}, {state_->inotify, POLLIN, 0}, {input, POLLIN, 0}};
    const int ready = poll(fds, input >= 0 ? 3 : 2, ms);
    if (ready < 0) {
        return errno == EINTR ? Wake::Quiet : Wake::Failed;
    }
    if (fds[0].revents != 0) {
        return Wake::Stop;
    }
    if (fds[1].revents == 0) {
        return ready == 0 ? Wake::Quiet : Wake::Input;
    }
    return ReadEvents(*state_) ? Wake::Lost : Wake::Changed;
}

Snapshot DirectoryWatch::Take() {
    const std::string& dir = state_->dir;
    const long long startedNs = SystemNowNs();
    // A loaded watch may come to its looks long after the wait read the last events: a host may
    // make its busy file, write its status and drop the busy file in between. Reading what is
    // queued now gives the looks every file made before them; what comes later stays queued and
    // wakes the next wait.
    state_->lost = ReadEvents(*state_) || state_->lost;
    // In the library's order: the status, then the busy file. A host that makes its busy file
    // and then its status between two looks is then never seen with a status and no busy file.
    FileView command = Look(dir + kCommandFileName, true);
    FileView status = Look(dir + kStatusFileName, true);
    FileView busy = Look(dir + kBusyFileName, false);
    Snapshot now{command, busy, status, Look(dir + kReplyFileName, false)};
    now.takenNs = SystemNowNs();
    now.steadyNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    now.startedNs = startedNs;
    now.command.appeared = std::exchange(state_->commandMade, false);
    now.commandsMade = std::exchange(state_->commandsMade, 0);
    now.creationsTold = true;
    now.busy.appeared = std::exchange(state_->busyMade, false);
    now.busyBeforeStatus = std::exchange(state_->busyBeforeStatus, false);
    now.status.appeared = std::exchange(state_->statusMade, false);
    // A status written and gone again since the last look: what it said was not seen.
    const bool statusWritten = std::exchange(state_->statusWritten, false);
    now.blind = (now.command.appeared && !now.command.present) ||
                ((now.status.appeared || statusWritten) && !now.status.present);
    return now;
}

int DirectoryWatch::TakeCommandWrites() {
    return std::exchange(state_->commandWrites, 0);
}

}  // namespace morvane
