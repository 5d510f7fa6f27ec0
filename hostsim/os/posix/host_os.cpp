// The stand-in host's platform on Linux: inotify for the directory, a self-pipe for stop
// signals, an abstract socket as the one-host-per-directory claim, and a FIFO as the control
// channel.
#include "host_os.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "morvane/constants.h"

namespace morvane::hostsim::os {

namespace {

// A stop signal wakes the loop through a pipe, and arms an alarm: if the host has not stopped
// a second later, the alarm drops the busy file and exits.
int stopPipe[2] = {-1, -1};
char busyPath[PATH_MAX];
volatile sig_atomic_t holdingBusy = 0;

extern "C" void OnStopSignal(int) {
    const int saved = errno;
    const char byte = 's';
    (void)!write(stopPipe[1], &byte, 1);
    alarm(1);
    errno = saved;
}

extern "C" void OnStopOverdue(int) {
    if (holdingBusy != 0) {
        unlink(busyPath);
    }
    _exit(0);
}

void CloseQuietly(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

}  // namespace

DirectoryClaim::~DirectoryClaim() {
    CloseQuietly(static_cast<int>(handle_));
}

// Held as an abstract socket named after the directory's device and inode, which keeps out of
// the way of the lock that callers take on the directory itself. The directory is not kept
// open: an open descriptor would keep a removed directory alive, unnoticed.
DirectoryClaim::Result DirectoryClaim::Claim(const std::string& dir, std::string& error) {
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "cannot open " + dir + ": " + std::strerror(errno != 0 ? errno : ENOTDIR);
        return Result::Failed;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot claim " + dir + ": " + std::strerror(errno);
        return Result::Failed;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(
        address.sun_path + 1, sizeof address.sun_path - 1, "morvane-hostsim/%llx:%llx",
        static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int failure = errno;
        close(fd);
        if (failure == EADDRINUSE) {
            return Result::AlreadyServed;
        }
        error = "cannot claim " + dir + ": " + std::strerror(failure);
        return Result::Failed;
    }
    handle_ = fd;
    return Result::Claimed;
}

bool InstallStopRequests(const std::string& busy) {
    if (busy.size() >= sizeof busyPath || pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    std::snprintf(busyPath, sizeof busyPath, "%s", busy.c_str());
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction overdue {};
    overdue.sa_handler = OnStopOverdue;
    sigemptyset(&overdue.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0 &&
           sigaction(SIGALRM, &overdue, nullptr) == 0;
}

bool StopRequested(std::chrono::milliseconds wait) {
    pollfd fd{stopPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = poll(&fd, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0) {
            return true;
        }
        if (left.count() <= 0) {
            return false;
        }
    }
}

void SetHoldingBusy(bool holding) {
    holdingBusy = holding ? 1 : 0;
}

void StopHandled() {
    alarm(0);
}

// Control input is read in portions of at most this much between looks at the directory, so
// that a flood of rules never keeps a command waiting.
constexpr std::size_t kControlPortion = 64 * 1024;
// How often the control FIFO's path is checked for removal or replacement.
constexpr int kControlCheckMs = 500;

struct CommandWatch::State {
    int inotify = -1;
    int control = -1;
    int controlKeeper = -1;  // a writer of our own, so the FIFO never reads as ended
    std::string controlPath;
    dev_t controlDevice = 0;
    ino_t controlInode = 0;
    alignas(inotify_event) char events[4096];
    ssize_t length = 0;
    ssize_t offset = 0;

    ~State() {
        CloseQuietly(inotify);
        CloseQuietly(control);
        CloseQuietly(controlKeeper);
    }
};

CommandWatch::CommandWatch() : state_(std::make_unique<State>()) {}
CommandWatch::~CommandWatch() = default;

namespace {

// Makes the control FIFO if it is missing and opens it, with a writer of our own.
bool OpenControl(CommandWatch::State& s, std::string& error) {
    CloseQuietly(s.control);
    CloseQuietly(s.controlKeeper);
    s.control = s.controlKeeper = -1;
    struct stat info {};
    if (lstat(s.controlPath.c_str(), &info) != 0 && mkfifo(s.controlPath.c_str(), 0600) != 0) {
        error = "cannot make the control FIFO " + s.controlPath + ": " + std::strerror(errno);
        return false;
    }
    s.control = open(s.controlPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (s.control < 0 || fstat(s.control, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        CloseQuietly(s.control);
        s.control = -1;
        error = "the control path " + s.controlPath + " is not a FIFO of ours";
        return false;
    }
    s.controlDevice = info.st_dev;
    s.controlInode = info.st_ino;
    s.controlKeeper = open(s.controlPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return true;
}

// True when the control path no longer names the FIFO we read.
bool ControlGone(const CommandWatch::State& s) {
    struct stat info {};
    return lstat(s.controlPath.c_str(), &info) != 0 || info.st_dev != s.controlDevice ||
           info.st_ino != s.controlInode;
}

}  // namespace

bool CommandWatch::Open(const std::string& dir, const std::string& controlPath,
                        std::string& error) {
    State& s = *state_;
    // The control FIFO lies beside the directory, never in it, where clients' files are.
    s.controlPath = controlPath;
    if (!controlPath.empty() && !OpenControl(s, error)) {
        return false;
    }
    s.inotify = inotify_init1(IN_CLOEXEC);
    if (s.inotify < 0 ||
        inotify_add_watch(s.inotify, dir.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        error = "cannot watch " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

WatchEvent CommandWatch::Next(std::string& text) {
    State& s = *state_;
    for (;;) {
        // Events already read come first.
        while (s.offset < s.length) {
            const auto* event = reinterpret_cast<const inotify_event*>(s.events + s.offset);
            s.offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                return WatchEvent::DirectoryLost;
            }
            if (event->len != 0 && std::strcmp(event->name, kCommandFileName) == 0) {
                return WatchEvent::CommandWritten;
            }
        }
        pollfd fds[3] = {{s.inotify, POLLIN, 0}, {stopPipe[0], POLLIN, 0}, {s.control, POLLIN, 0}};
        const bool hasControl = !s.controlPath.empty();
        const int ready = poll(fds, s.control >= 0 ? 3 : 2, hasControl ? kControlCheckMs : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            text = std::string("cannot wait for commands: ") + std::strerror(errno);
            return WatchEvent::Failed;
        }
        if (fds[1].revents != 0) {
            return WatchEvent::Stop;
        }
        // Commands come first: the directory's events before any control input.
        if (fds[0].revents != 0) {
            s.length = read(s.inotify, s.events, sizeof s.events);
            s.offset = 0;
            continue;
        }
        if (s.control >= 0 && fds[2].revents != 0) {
            text.resize(kControlPortion);
            ssize_t got;
            while ((got = read(s.control, text.data(), text.size())) < 0 && errno == EINTR) {
            }
            text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            if (!text.empty()) {
                return WatchEvent::Control;
            }
        }
        if (hasControl && ready == 0 && ControlGone(s)) {
            std::string error;
            if (OpenControl(s, error)) {
                text =
                    "the control FIFO " + s.controlPath + " was removed or replaced; made it again";
            } else {
                // Something else stands there now: it is left alone, and control ends.
                text = error + "; no more rules are taken";
                s.controlPath.clear();
            }
            return WatchEvent::ControlRenewed;
        }
    }
}

bool TakeBusyFile(const std::string& path) {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool MakePrivateDirectories(const std::string& dir, std::string& error) {
    struct stat info {};
    if (stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return true;
    }
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        !MakePrivateDirectories(trimmed.substr(0, slash), error)) {
        return false;
    }
    if (mkdir(trimmed.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void SignalReady(int fd) {
    (void)!write(fd, "ready\n", 6);
    close(fd);
}

std::string LocalClock() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    char withMillis[40];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis.count()));
    return withMillis;
}

}  // namespace morvane::hostsim::os
