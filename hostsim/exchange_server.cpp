#include "exchange_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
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
#include <ostream>

#include "file_store.h"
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
                               std::ostream& log)
    : dir_(std::move(exchangeDir)), faults_(std::move(faults)), model_(model), log_(log) {
    if (!dir_.empty() && dir_.back() != '/') {
        dir_ += '/';
    }
}

int ExchangeServer::Run() {
    // One stand-in per directory: a second one would answer every command twice.
    Descriptor dirLock(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirLock.get() < 0) {
        log_ << "morvane-hostsim: cannot open " << dir_ << ": " << std::strerror(errno)
             << std::endl;
        return 1;
    }
    Descriptor claim(ClaimDirectory(dirLock.get()));
    if (claim.get() < 0) {
        if (errno != EADDRINUSE) {
            log_ << "morvane-hostsim: cannot claim " << dir_ << ": " << std::strerror(errno)
                 << std::endl;
            return 1;
        }
        log_ << "morvane-hostsim: another stand-in host already serves " << dir_ << std::endl;
        return 3;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    Descriptor signals(signalfd(-1, &stopSignals, SFD_CLOEXEC));
    signalFd_ = signals.get();

    Descriptor watch(inotify_init1(IN_CLOEXEC));
    if (watch.get() < 0 || signals.get() < 0 ||
        inotify_add_watch(watch.get(), dir_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        log_ << "morvane-hostsim: cannot watch " << dir_ << ": " << std::strerror(errno)
             << std::endl;
        return 1;
    }
    log_ << "morvane-hostsim: serving " << dir_ << std::endl;

    alignas(inotify_event) char events[4096];
    bool running = true;
    while (running) {
        pollfd fds[2] = {{watch.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        const ssize_t length = read(watch.get(), events, sizeof events);
        for (ssize_t offset = 0; running && offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Every completed write of the command file is one new command; the stand-in never
            // reads the same write twice.
            if (event->len == 0 || std::strcmp(event->name, kCommandFileName) != 0) {
                continue;
            }
            const auto text = DiskFileStore().Read(dir_ + kCommandFileName);
            if (!text) {
                continue;  // already removed by the library
            }
            running = Serve(*text) && !faults_.once;
        }
    }

    if (holdingBusy_) {
        std::remove((dir_ + kBusyFileName).c_str());
    }
    log_ << "morvane-hostsim: stopped" << std::endl;
    return 0;
}

bool ExchangeServer::Serve(const std::string& commandText) {
    if (faults_.neverAnswer) {
        Log(commandText, "not answered (--never-answer)");
        return true;
    }
    const std::string busy = dir_ + kBusyFileName;
    Descriptor busyFile(open(busy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    holdingBusy_ = busyFile.get() >= 0;
    if (faults_.busyForever) {
        Log(commandText, "busy file held, never answered (--busy-forever)");
        return true;
    }
    if (!Wait(faults_.busyBeforeAnswer)) {
        return false;
    }

    const Answer answer = Work(commandText);
    // The status appears whole, so the library never reads half of it.
    const bool written =
        DiskFileStore().WriteAtomically(dir_ + kStatusFileName, answer.status, false);
    Log(commandText, written ? answer.summary : answer.summary + " (status not written)");

    const bool keepServing = Wait(kPollInterval * faults_.lingerLooks);
    std::remove(busy.c_str());
    holdingBusy_ = false;
    return keepServing;
}

ExchangeServer::Answer ExchangeServer::Work(const std::string& commandText) {
    if (faults_.rawStatus) {
        return {*faults_.rawStatus, "raw status written (--raw-status)"};
    }
    if (faults_.forcedCode) {
        const std::string code = std::to_string(*faults_.forcedCode);
        return {code + "\nforced result\n", code + "  forced (--force-code)"};
    }
    const Outcome outcome = model_.Execute(commandText);
    // The reply file carries the message for clients that want more than the number.
    DiskFileStore().WriteAtomically(dir_ + kReplyFileName, outcome.message + "\n", false);
    const std::string code = std::to_string(outcome.code);
    return {code + "\n" + outcome.message + "\n", code + "  " + outcome.message};
}

bool ExchangeServer::Wait(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        return true;
    }
    pollfd fd{signalFd_, POLLIN, 0};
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
    log_ << Now() << "  " << commandText << "  => " << summary << std::endl;
}

}  // namespace morvane::hostsim
