#include "exchange_server.h"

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
#include <ostream>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/constants.h"
#include "text_fields.h"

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
    void reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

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
// A control line longer than this is no rule; it is dropped.
constexpr std::size_t kControlLineChars = 1024;

// A JSON string, escaped.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Shortened(const std::string& text) {
    std::string shown = text.substr(0, kLoggedCommandChars);
    if (text.size() > kLoggedCommandChars) {
        shown += "... (" + std::to_string(text.size()) + " characters)";
    }
    return shown;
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
    const int length = std::snprintf(
        address.sun_path + 1, sizeof address.sun_path - 1, "morvane-hostsim/%llx:%llx",
        static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ExchangeServer::ExchangeServer(std::string exchangeDir, ServeOptions options, HostModel& model,
                               FileStore& files, std::ostream& log)
    : dir_(std::move(exchangeDir)),
      options_(std::move(options)),
      model_(model),
      files_(files),
      log_(log) {
    if (!dir_.empty() && dir_.back() != '/') {
        dir_ += '/';
    }
}

int ExchangeServer::Run() {
    int claimFd = -1;
    {
        // Closed at once: an open descriptor would keep a removed directory alive, unnoticed.
        Descriptor dirFd(open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.get() < 0) {
            Event("cannot open " + dir_ + ": " + std::strerror(errno));
            return kExitFailure;
        }
        claimFd = ClaimDirectory(dirFd.get());
    }
    Descriptor claim(claimFd);
    if (claim.get() < 0) {
        if (errno != EADDRINUSE) {
            Event("cannot claim " + dir_ + ": " + std::strerror(errno));
            return kExitFailure;
        }
        Event("another stand-in host already serves " + dir_);
        return kExitAlreadyServed;
    }

    const std::string busy = dir_ + kBusyFileName;
    if (busy.size() >= sizeof busyPath || !InstallStopSignals()) {
        Event("cannot set up " + dir_);
        return kExitFailure;
    }
    std::snprintf(busyPath, sizeof busyPath, "%s", busy.c_str());
    // This host holds the directory: a busy file there is left by a host that was killed, and
    // would make every client wait for an answer that never comes.
    struct stat leftover {};
    if (lstat(busy.c_str(), &leftover) == 0) {
        const bool removed = unlink(busy.c_str()) == 0;
        Event(std::string(removed ? "removed" : "cannot remove") +
              " a stale busy file left by an earlier host");
    }

    // The control FIFO lies beside the directory, never in it, where clients' files are.
    Descriptor control(-1);
    Descriptor controlKeeper(-1);  // a writer of our own, so the FIFO never reads as ended
    if (!options_.controlPath.empty()) {
        struct stat info {};
        if (lstat(options_.controlPath.c_str(), &info) != 0 &&
            mkfifo(options_.controlPath.c_str(), 0600) != 0) {
            Event("cannot make the control FIFO " + options_.controlPath + ": " +
                  std::strerror(errno));
            return kExitFailure;
        }
        control.reset(
            open(options_.controlPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (control.get() < 0 || fstat(control.get(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            Event("the control path " + options_.controlPath + " is not a FIFO of ours");
            return kExitFailure;
        }
        controlKeeper.reset(open(options_.controlPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }

    Descriptor watch(inotify_init1(IN_CLOEXEC));
    if (watch.get() < 0 ||
        inotify_add_watch(watch.get(), dir_.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        Event("cannot watch " + dir_ + ": " + std::strerror(errno));
        return kExitFailure;
    }
    Event("serving " + dir_);
    if (options_.readyFd >= 0) {
        (void)!write(options_.readyFd, "ready\n", 6);
        close(options_.readyFd);
        options_.readyFd = -1;
    }

    alignas(inotify_event) char events[4096];
    int status = kExitStopped;
    bool running = true;
    while (running) {
        pollfd fds[3] = {
            {watch.get(), POLLIN, 0}, {stopPipe[0], POLLIN, 0}, {control.get(), POLLIN, 0}};
        if (poll(fds, control.get() >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Event(std::string("cannot wait for commands: ") + std::strerror(errno));
            status = kExitFailure;
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        if (control.get() >= 0 && fds[2].revents != 0) {
            ReadControl(control.get());
        }
        if (fds[0].revents == 0) {
            continue;
        }
        const ssize_t length = read(watch.get(), events, sizeof events);
        for (ssize_t offset = 0; running && offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                Event("the exchange directory " + dir_ + " was removed or moved; stopping");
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
                case ReadStatus::Ok: running = Serve(command.text) && !options_.once; break;
                case ReadStatus::TooLarge:
                    // Longer than any command the library can send: refused unread.
                    running = Serve(std::nullopt) && !options_.once;
                    break;
                case ReadStatus::Missing: break;  // already removed by the library
                default:
                    Event(std::string("ignored a command file that is ") +
                          Describe(command.status));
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
    Event("stopped");
    return status;
}

void ExchangeServer::ReadControl(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        controlPending_.append(buffer, static_cast<std::size_t>(got));
    }
    for (std::size_t end; (end = controlPending_.find('\n')) != std::string::npos;) {
        const std::string line = controlPending_.substr(0, end);
        controlPending_.erase(0, end + 1);
        RuleParse parsed = ParseRule(line);
        if (!parsed.error.empty()) {
            Event("control: " + parsed.error + " in \"" + Shortened(line) + "\"");
        } else if (parsed.rule) {
            Event("control: rule added first: " + parsed.rule->text);
            options_.scenario.AddFirst(std::move(*parsed.rule));
        }
    }
    if (controlPending_.size() > kControlLineChars) {
        Event("control: a line longer than " + std::to_string(kControlLineChars) +
              " characters was dropped");
        controlPending_.clear();
    }
}

bool ExchangeServer::Serve(const std::optional<std::string>& commandText) {
    const auto started = std::chrono::steady_clock::now();
    const std::string shown =
        commandText ? *commandText : std::string("(a command longer than 511 characters)");
    std::optional<Rule> rule;
    {
        const std::string text = commandText ? *commandText : std::string();
        const auto fields = SplitAtCommas(text);
        rule = options_.scenario.Apply(fields.size() > 0 ? fields[0] : std::string_view(),
                                       fields.size() > 1 ? fields[1] : std::string_view(),
                                       fields.size() > 2 ? fields[2] : std::string_view());
    }
    if (rule && rule->neverAnswer) {
        LogCommand(shown, rule, std::nullopt, "not answered", {});
        return true;
    }
    // Taken without following a link, and only as a regular file.
    const std::string busy = dir_ + kBusyFileName;
    Descriptor busyFile(
        open(busy.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    holdingBusy_ =
        busyFile.get() >= 0 && fstat(busyFile.get(), &info) == 0 && S_ISREG(info.st_mode);
    holdingBusy = holdingBusy_ ? 1 : 0;
    if (rule && rule->busyForever) {
        LogCommand(shown, rule, std::nullopt, "busy file held, never answered", {});
        return true;
    }
    if (!Wait(rule ? rule->delay : std::chrono::milliseconds(0))) {
        return false;
    }

    const Answer answer = Work(commandText, rule);
    const bool written = WriteStatus(answer);
    LogCommand(shown, rule, answer.code,
               written ? answer.message : answer.message + " (status not written)",
               std::chrono::steady_clock::now() - started);

    const bool keepServing = Wait(kPollInterval * (rule ? rule->lingerLooks : 0));
    if (holdingBusy_) {
        std::remove(busy.c_str());
    }
    holdingBusy_ = false;
    holdingBusy = 0;
    return keepServing;
}

ExchangeServer::Answer ExchangeServer::Work(const std::optional<std::string>& commandText,
                                            const std::optional<Rule>& rule) {
    if (rule && rule->rawStatus) {
        return {*rule->rawStatus, {}, std::nullopt, "raw status written"};
    }
    if (rule && rule->result) {
        const std::string code = std::to_string(*rule->result);
        return {code + "\nforced result\n", {}, *rule->result, "forced"};
    }
    const Outcome outcome = commandText ? model_.Execute(*commandText)
                                        : Outcome{QOR_MORVANE_INVALID_VALUE,
                                                  "invalid command: longer than 511 characters"};
    // The reply file carries the message for clients that want more than the number.
    return {std::to_string(outcome.code) + "\n" + outcome.message + "\n", outcome.message + "\n",
            outcome.code, outcome.message};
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

void ExchangeServer::LogCommand(const std::string& commandText, const std::optional<Rule>& rule,
                                const std::optional<int>& code, const std::string& message,
                                std::chrono::steady_clock::duration took) {
    const std::string shownMessage = message.substr(0, kLoggedCommandChars * 2);
    if (options_.jsonLog) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        log_ << "{\"time\":" << Json(Now()) << ",\"command\":" << Json(Shortened(commandText))
             << ",\"rule\":" << (rule ? Json(rule->text) : std::string("null"))
             << ",\"result\":" << (code ? std::to_string(*code) : std::string("null"))
             << ",\"message\":" << Json(shownMessage) << ",\"duration_ms\":" << ms << "}"
             << std::endl;
        return;
    }
    std::string summary = code ? std::to_string(*code) + "  " + shownMessage : shownMessage;
    if (rule) {
        summary += "  (rule: " + rule->text + ")";
    }
    log_ << Now() << "  " << Shortened(commandText) << "  => " << summary << std::endl;
}

void ExchangeServer::Event(const std::string& text) {
    if (options_.jsonLog) {
        log_ << "{\"time\":" << Json(Now()) << ",\"event\":" << Json(text) << "}" << std::endl;
    } else {
        log_ << "morvane-hostsim: " << text << std::endl;
    }
}

}  // namespace morvane::hostsim
