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

#include "morvane/constants.h"

namespace morvane {

struct DirectoryWatch::State {
    std::string dir;
    int inotify = -1;
    // Which exchange files were made since the last snapshot, told by their events.
    bool commandMade = false, busyMade = false, statusMade = false;
    int commandsMade = 0;
    ~State() {
        if (inotify >= 0) {
            close(inotify);
        }
    }
};

namespace {

// A regular file's first bytes and stamp; anything else is only present. The path is looked at
// before it is opened, and opened without following a link and without blocking, so a FIFO or
// a device planted there is never opened.
FileView Look(const std::string& path, bool readHead) {
    FileView view;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return view;
    }
    view.present = true;
    if (!S_ISREG(info.st_mode)) {
        return view;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Removed since it was looked at; anything else that cannot be opened stands there.
        return errno == ENOENT ? FileView{} : view;
    }
    const bool opened = fstat(fd, &info) == 0;
    if (opened && info.st_nlink == 0) {
        close(fd);
        return FileView{};  // removed while it was being opened: no longer at the path
    }
    if (opened && S_ISREG(info.st_mode)) {
        view.regular = true;
        view.size = static_cast<std::uint64_t>(info.st_size);
        // What a write changes: the file, its size, its modification time. Not the change time,
        // which a removal (or a new link, or chmod) moves too: the library's removal of a command
        // file held open here would pass for a new command.
        view.stamp = std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
                     std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec);
        if (readHead) {
            view.head.resize(kWatchedHeadBytes);
            std::size_t used = 0;
            while (used < view.head.size()) {
                const ssize_t got = read(fd, view.head.data() + used, view.head.size() - used);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    break;
                }
                used += static_cast<std::size_t>(got);
            }
            view.head.resize(used);
        }
    }
    close(fd);
    return view;
}

}  // namespace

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

DirectoryWatch::Wake DirectoryWatch::Wait(int ms) {
    pollfd fd{state_->inotify, POLLIN, 0};
    const int ready = poll(&fd, 1, ms);
    if (ready < 0) {
        return errno == EINTR ? Wake::Quiet : Wake::Failed;
    }
    if (ready == 0) {
        return Wake::Quiet;
    }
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
            // A host may take and drop its busy file within a millisecond, and a starved watch
            // may miss a command or status file whole: the events keep them.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && event->len != 0) {
                const bool command = std::strcmp(event->name, kCommandFileName) == 0;
                state_->commandMade |= command;
                state_->commandsMade += command ? 1 : 0;
                state_->busyMade |= std::strcmp(event->name, kBusyFileName) == 0;
                state_->statusMade |= std::strcmp(event->name, kStatusFileName) == 0;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return lost ? Wake::Lost : Wake::Changed;
}

Snapshot DirectoryWatch::Take() {
    const std::string& dir = state_->dir;
    Snapshot now{Look(dir + kCommandFileName, true), Look(dir + kBusyFileName, false),
                 Look(dir + kStatusFileName, true), Look(dir + kReplyFileName, false)};
    now.command.appeared = std::exchange(state_->commandMade, false);
    now.commandsMade = std::exchange(state_->commandsMade, 0);
    now.busy.appeared = std::exchange(state_->busyMade, false);
    now.status.appeared = std::exchange(state_->statusMade, false);
    now.blind = (now.command.appeared && !now.command.present) ||
                (now.status.appeared && !now.status.present);
    return now;
}

}  // namespace morvane
