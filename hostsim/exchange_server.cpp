#include "exchange_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <climits>
#include <ostream>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/constants.h"

namespace morvane::hostsim {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string Now() {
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

// A stop signal wakes the loop through a pipe, and ends the host within a second whatever it is
// doing: if the loop has not stopped by then, the alarm drops the busy file and exits.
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
    _exit(kExitStopped);
}

bool InstallStopSignals() {
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction overdue {};
    overdue.sa_handler = OnStopOverdue;
    sigemptyset(&overdue.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0 &&
           sigaction(SIGALRM, &overdue, nullptr) == 0;
}

// Log lines show at most this much of a command text.
constexpr std::size_t kLoggedCommandChars = 200;

// One stand-in per directory, held as an abstract socket named after the directory's device and
// inode: it leaves nothing on disk, goes with the process however it ends, and keeps out of the
// way of the lock that callers take on the directory itself.
int ClaimDirectory(int dirFd) {
    struct stat info {};
    if (fstat(dirFd, &info) != 0) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                     "morvane-hostsim/%llx:%llx",
                                     static_cast<unsigned long long>(info.st_dev),
                                     static_cast<unsigned long long>(info.st_ino));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ExchangeServer::ExchangeServer(std::string exchangeDir, FaultModes faults, HostModel& model,
                               FileStore& files, std::ostream& log)
    : dir_(std::move(exchangeDir)), faults_(std::move(faults)), model_(model), files_(files),
      log_(log) {
    if (!dir_.empty() && dir_.back() != '/') {
        dir_ += '/';
    }
}

int ExchangeServer::Run(int readyFd) {
    int claimFd = -1;
    {
        // Closed at once: an open descriptor would keep a removed directory alive, unnoticed.
        Descriptor dirFd(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.get() < 0) {
            log_ << "morvane-hostsim: cannot open " << dir_ << ": " << std::strerror(errno)
                 << std::endl;
            return kExitFailure;
        }
        claimFd = ClaimDirectory(dirFd.get());
    }
    Descriptor claim(claimFd);
    if (claim.get() < 0) {
        if (errno != EADDRINUSE) {
            log_ << "morvane-hostsim: cannot claim " << dir_ << ": " << std::strerror(errno)
                 << std::endl;
            return kExitFailure;
        }
        log_ << "morvane-hostsim: another stand-in host already serves " << dir_ << std::endl;
        return kExitAlreadyServed;
    }

    const std::string busy = dir_ + kBusyFileName;
    if (busy.size() >= sizeof busyPath || !InstallStopSignals()) {
        log_ << "morvane-hostsim: cannot set up " << dir_ << std::endl;
        return kExitFailure;
    }
    std::snprintf(busyPath, sizeof busyPath, "%s", busy.c_str());
    // This host holds the directory: a busy file there is left by a host that was killed, and
    // would make every client wait for an answer that never comes.
    struct stat leftover {};
    if (lstat(busy.c_str(), &leftover) == 0) {
        const bool removed = unlink(busy.c_str()) == 0;
        log_ << "morvane-hostsim: " << (removed ? "removed" : "cannot remove")
             << " a stale busy file left by an earlier host" << std::endl;
    }

    Descriptor watch(inotify_init1(IN_CLOEXEC));
    if (watch.get() < 0 ||
        inotify_add_watch(watch.get(), dir_.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        log_ << "morvane-hostsim: cannot watch " << dir_ << ": " << std::strerror(errno)
             << std::endl;
        return kExitFailure;
    }
    log_ << "morvane-hostsim: serving " << dir_ << std::endl;
    if (readyFd >= 0) {
        (void)!write(readyFd, "ready\n", 6);
        close(readyFd);
    }

    alignas(inotify_event) char events[4096];
    int status = kExitStopped;
    bool running = true;
    while (running) {
        pollfd fds[2] = {{watch.get(), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            log_ << "morvane-hostsim: cannot wait for commands: " << std::strerror(errno)
                 << std::endl;
            status = kExitFailure;
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        const ssize_t length = read(watch.get(), events, sizeof events);
        for (ssize_t offset = 0; running && offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                log_ << "morvane-hostsim: the exchange directory " << dir_
                     << " was removed or moved; stopping" << std::endl;
                status = kExitDirectoryLost;
                running = false;
                break;
            }
            // Every completed write of the command file is one new command; the stand-in never
            // reads the same write twice.
            if (event->len == 0 || std::strcmp(event->name, kCommandFileName) != 0) {
                continue;
            }
            const ReadResult command = files_.Read(dir_ + kCommandFileName, kCommandBufferSize - 1);
            switch (command.status) {
                case ReadStatus::Ok: running = Serve(command.text) && !faults_.once; break;
                case ReadStatus::TooLarge:
                    // Longer than any command the library can send: refused unread.
                    running = Serve(std::nullopt) && !faults_.once;
                    break;
                case ReadStatus::Missing: break;  // already removed by the library
                default:
                    log_ << "morvane-hostsim: ignored a command file that is "
                         << Describe(command.status) << std::endl;
                    break;
            }
        }
    }

    if (holdingBusy_) {
        std::remove(busy.c_str());
        holdingBusy_ = false;
        holdingBusy = 0;
    }
    alarm(0);
    log_ << "morvane-hostsim: stopped" << std::endl;
    return status;
}

bool ExchangeServer::Serve(const std::optional<std::string>& commandText) {
    const std::string shown =
        commandText ? *commandText : std::string("(a command longer than 511 characters)");
    if (faults_.neverAnswer) {
        Log(shown, "not answered (--never-answer)");
        return true;
    }
    // Taken without following a link, and only as a regular file.
    const std::string busy = dir_ + kBusyFileName;
    Descriptor busyFile(
        open(busy.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    holdingBusy_ = busyFile.get() >= 0 && fstat(busyFile.get(), &info) == 0 &&
                   S_ISREG(info.st_mode);
    holdingBusy = holdingBusy_ ? 1 : 0;
    if (faults_.busyForever) {
        Log(shown, "busy file held, never answered (--busy-forever)");
        return true;
    }
    if (!Wait(faults_.busyBeforeAnswer)) {
        return false;
    }

    const Answer answer = Work(commandText);
    const bool written = WriteStatus(answer);
    Log(shown, written ? answer.summary : answer.summary + " (status not written)");

    const bool keepServing = Wait(kPollInterval * faults_.lingerLooks);
    if (holdingBusy_) {
        std::remove(busy.c_str());
    }
    holdingBusy_ = false;
    holdingBusy = 0;
    return keepServing;
}

ExchangeServer::Answer ExchangeServer::Work(const std::optional<std::string>& commandText) {
    if (faults_.rawStatus) {
        return {*faults_.rawStatus, {}, "raw status written (--raw-status)"};
    }
    if (faults_.forcedCode) {
        const std::string code = std::to_string(*faults_.forcedCode);
        return {code + "\nforced result\n", {}, code + "  forced (--force-code)"};
    }
    const Outcome outcome =
        commandText
            ? model_.Execute(*commandText)
            : Outcome{QOR_MORVANE_INVALID_VALUE, "invalid command: longer than 511 characters"};
    const std::string code = std::to_string(outcome.code);
    // The reply file carries the message for clients that want more than the number.
    return {code + "\n" + outcome.message + "\n", outcome.message + "\n",
            code + "  " + outcome.message};
}

bool ExchangeServer::WriteStatus(const Answer& answer) {
    const std::string reply = dir_ + kReplyFileName;
    const std::string status = dir_ + kStatusFileName;
    if (!answer.reply.empty()) {
        files_.WriteAtomically(reply, answer.reply, false);
    }
    // The status appears whole, so the library never reads half of it. It matters more than the
    // reply: when there is room for only one, the reply goes.
    if (files_.WriteAtomically(status, answer.status, false)) {
        return true;
    }
    std::remove(reply.c_str());
    return files_.WriteAtomically(status, answer.status, false);
}

bool ExchangeServer::Wait(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        return true;
    }
    pollfd fd{stopPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return false;
        }
    }
}

void ExchangeServer::Log(const std::string& commandText, const std::string& summary) {
    std::string shown = commandText.substr(0, kLoggedCommandChars);
    if (commandText.size() > kLoggedCommandChars) {
        shown += "... (" + std::to_string(commandText.size()) + " characters)";
    }
    log_ << Now() << "  " << shown << "  => " << summary.substr(0, kLoggedCommandChars * 2)
         << std::endl;
}

}  // namespace morvane::hostsim
