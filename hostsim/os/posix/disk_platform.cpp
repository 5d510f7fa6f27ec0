// SPDX-License-Identifier: MIT
// The stand-in host's platform on Linux: the exchange watch for the directory and for stop
// requests, an abstract socket as the one-host-per-directory claim, and a FIFO as the control
// channel.
#include "disk_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "exchange_server.h"
#include "morvane/constants.h"
#include "morvane/directory_watch.h"
#include "morvane/exchange_dir.h"
#include "morvane/stop_request.h"
#include "path_mapping.h"
#include "posix_files.h"

namespace morvane::hostsim::os {

namespace {

// The log a stand-in that went into the background writes once it serves: opened once, before
// anything is served; -1 for none (its output then goes nowhere).
int backgroundLog = -1;
bool inBackground = false;

}  // namespace

namespace {

const PlatformTraits kPosixTraits = {
    true,
    true,
    "Paths like C:\\mva\\Scripts\\x.lst are mapped to DRIVE_ROOT/drive_c/mva/Scripts/x.lst.",
    "SIGINT, SIGTERM or SIGHUP",
    "A FIFO beside (not inside) the exchange directory, made if missing: each line written to "
    "it is a scenario rule, tried before all others, without a restart",
};

// Control input is read in portions of at most this much between looks at the directory, so
// that a flood of rules never keeps a command waiting.
constexpr std::size_t kControlPortion = 64 * 1024;
// How often the control FIFO's path is checked for removal or replacement.
constexpr int kControlCheckMs = 500;

class PosixPlatform final : public HostPlatform {
public:
    FileStore& Files() override { return disk_; }
    const PlatformTraits& Traits() const override { return kPosixTraits; }
    std::string DefaultDriveRoot(const std::string& exchangeDir) const override {
        // Windows paths in commands land in a Wine-like tree of drives.
        const std::string root = DriveRootOfExchangeDir(exchangeDir);
        if (!root.empty()) {
            return root;
        }
        const std::string home = UserHomeDirectory();
        return home.empty() ? home : home + ".mva/drives";
    }

    ClaimResult ClaimDirectory(const std::string& dir, std::string& error) override;
    bool InstallStopRequests(const std::string& busyPath) override {
        return CatchStopRequests() && SetStopDeadline(busyPath);
    }
    void StopHandled() override { morvane::StopHandled(); }
    bool StopRequested(std::chrono::milliseconds wait) override {
        return WaitForStopRequest(static_cast<int>(wait.count()));
    }
    bool StartWatch(const std::string& dir, const std::string& controlPath,
                    std::string& error) override;
    WatchEvent NextEvent(std::string& text) override;
    bool TakeBusyFile(const std::string& path) override;
    void DropBusyFile(const std::string& path) override {
        Remove(path);
        HoldingDropFile(false);
    }
    bool Exists(const std::string& path) override { return PathIdentity(path).has_value(); }
    std::optional<std::chrono::milliseconds> Age(const std::string& path) override {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        const auto written = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                             std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec));
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now() - written);
    }
    bool Remove(const std::string& path) override {
        return unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    void SignalReady(int fd) override {
        if (inBackground) {
            // Before the caller is told: once it has gone, nothing may still write to what it
            // handed over (a pipe that a shell's $(...) reads to its end).
            std::fflush(nullptr);
            const int log =
                backgroundLog >= 0 ? backgroundLog : open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (log >= 0) {
                (void)!dup2(log, STDOUT_FILENO);
                (void)!dup2(log, STDERR_FILENO);
                close(log);
            }
            backgroundLog = -1;
        }
        (void)!write(fd, "ready\n", 6);
        close(fd);
    }
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    std::string LocalClock() override;

private:
    bool OpenControl(std::string& error);
    bool ControlGone() const { return !(PathIdentity(controlPath_) == controlIdentity_); }

    DiskFileStore disk_;
    UniqueFd claim_;
    DirectoryWatch watch_;
    int commandWrites_ = 0;  // told by the watch, not yet reported
    bool directoryLost_ = false;
    UniqueFd control_;
    UniqueFd controlKeeper_;  // a writer of our own, so the FIFO never reads as ended
    std::string controlPath_;
    std::optional<FileIdentity> controlIdentity_;
};

// Held as an abstract socket named after the directory's device and inode, which keeps out of
// the way of the lock that callers take on the directory itself. The directory is not kept
// open: an open descriptor would keep a removed directory alive, unnoticed.
ClaimResult PosixPlatform::ClaimDirectory(const std::string& dir, std::string& error) {
    errno = 0;
    const auto identity = DirectoryIdentity(dir);
    if (!identity) {
        error = "cannot open " + dir + ": " + std::strerror(errno != 0 ? errno : ENOTDIR);
        return ClaimResult::Failed;
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = "cannot claim " + dir + ": " + std::strerror(errno);
        return ClaimResult::Failed;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                     "morvane-hostsim/%llx:%llx",
                                     static_cast<unsigned long long>(identity->device),
                                     static_cast<unsigned long long>(identity->inode));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        if (errno == EADDRINUSE) {
            return ClaimResult::AlreadyServed;
        }
        error = "cannot claim " + dir + ": " + std::strerror(errno);
        return ClaimResult::Failed;
    }
    claim_ = std::move(fd);
    return ClaimResult::Claimed;
}

// Makes the control FIFO if it is missing and opens it, with a writer of our own.
bool PosixPlatform::OpenControl(std::string& error) {
    control_.reset();
    controlKeeper_.reset();
    if (!PathIdentity(controlPath_) && mkfifo(controlPath_.c_str(), 0600) != 0) {
        error = "cannot make the control FIFO " + controlPath_ + ": " + std::strerror(errno);
        return false;
    }
    UniqueFd control(open(controlPath_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!control.valid() || fstat(control.get(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
        error = "the control path " + controlPath_ + " is not a FIFO of ours";
        return false;
    }
    control_ = std::move(control);
    controlIdentity_ = FileIdentity{info.st_dev, info.st_ino};
    controlKeeper_.reset(open(controlPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return true;
}

bool PosixPlatform::StartWatch(const std::string& dir, const std::string& controlPath,
                               std::string& error) {
    // The control FIFO lies beside the directory, never in it, where clients' files are.
    controlPath_ = controlPath;
    if (!controlPath.empty() && !OpenControl(error)) {
        return false;
    }
    return watch_.Open(dir, error);
}

WatchEvent PosixPlatform::NextEvent(std::string& text) {
    for (;;) {
        // Writes the watch has told come first, in order, and a lost directory after them.
        if (commandWrites_ > 0) {
            --commandWrites_;
            return WatchEvent::CommandWritten;
        }
        if (directoryLost_) {
            return WatchEvent::DirectoryLost;
        }
        const bool hasControl = !controlPath_.empty();
        const DirectoryWatch::Wake wake =
            watch_.Wait(hasControl ? kControlCheckMs : -1, control_.valid() ? control_.get() : -1);
        switch (wake) {
            case DirectoryWatch::Wake::Stop: return WatchEvent::Stop;
            case DirectoryWatch::Wake::Failed:
                text = std::string("cannot wait for commands: ") + std::strerror(errno);
                return WatchEvent::Failed;
            case DirectoryWatch::Wake::Lost:
                directoryLost_ = true;
                commandWrites_ += watch_.TakeCommandWrites();
                continue;
            case DirectoryWatch::Wake::Changed:
                commandWrites_ += watch_.TakeCommandWrites();
                continue;
            case DirectoryWatch::Wake::Input: {
                text.resize(kControlPortion);
                ssize_t got;
                while ((got = read(control_.get(), text.data(), text.size())) < 0 &&
                       errno == EINTR) {
                }
                text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
                if (!text.empty()) {
                    return WatchEvent::Control;
                }
                continue;
            }
            case DirectoryWatch::Wake::Quiet: break;
        }
        if (hasControl && ControlGone()) {
            std::string error;
            if (OpenControl(error)) {
                text =
                    "the control FIFO " + controlPath_ + " was removed or replaced; made it again";
            } else {
                // Something else stands there now: it is left alone, and control ends.
                text = error + "; no more rules are taken";
                controlPath_.clear();
            }
            return WatchEvent::ControlRenewed;
        }
    }
}

bool PosixPlatform::TakeBusyFile(const std::string& path) {
    const UniqueFd fd(
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat info {};
    const bool held = fd.valid() && IsRegularFile(fd.get(), info);
    HoldingDropFile(held);
    return held;
}

std::string PosixPlatform::LocalClock() {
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

}  // namespace

std::unique_ptr<HostPlatform> MakeDiskPlatform() {
    return std::make_unique<PosixPlatform>();
}

bool MakePrivateDirectories(const std::string& dir, std::string& error) {
    if (DirectoryIdentity(dir)) {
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

bool OpenLog(const std::string& path, bool background, std::string& error) {
    // Never blocks: a FIFO with no reader is refused at once (ENXIO) rather than waited on.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? std::string("a FIFO with no reader")
                               : std::string(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) ||
                                   S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))) {
        error = "not a file that can be written";
        close(fd);
        return false;
    }
    if (background) {
        backgroundLog = fd;
        return true;
    }
    std::fflush(stdout);
    const bool moved = dup2(fd, STDOUT_FILENO) >= 0;
    error = moved ? std::string() : std::string(std::strerror(errno));
    close(fd);
    return moved;
}

namespace {

// The child keeps only its standard streams, the pipe it signals on, and the log: a daemon holds
// nothing its caller opened (a test's descriptor, a terminal's), and no directory in use.
void DropInherited(int keepA, int keepB) {
    int last = static_cast<int>(sysconf(_SC_OPEN_MAX));
    last = last > 0 && last < 65536 ? last : 65536;
    for (int fd = STDERR_FILENO + 1; fd < last; ++fd) {
        if (fd != keepA && fd != keepB) {
            close(fd);
        }
    }
    (void)!chdir("/");
}

}  // namespace

int ServeInBackground() {
    int ready[2];
    std::fflush(nullptr);
    const pid_t child = pipe2(ready, O_CLOEXEC) == 0 ? fork() : -1;
    if (child < 0) {
        std::fprintf(stderr, "morvane-hostsim: cannot go into the background: %s\n",
                     std::strerror(errno));
        std::_Exit(kExitFailure);
    }
    if (child == 0) {
        close(ready[0]);
        setsid();  // no terminal's Ctrl+C or hang-up reaches it
        DropInherited(ready[1], backgroundLog);
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            close(null);
        }
        dup2(STDERR_FILENO, STDOUT_FILENO);  // nothing but the process ID on the caller's stdout
        inBackground = true;
        return ready[1];
    }
    close(ready[1]);
    if (backgroundLog >= 0) {
        close(backgroundLog);  // the child's now
    }
    char answer[8];
    std::size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = read(ready[0], answer + got, sizeof answer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got == 6 && std::memcmp(answer, "ready\n", 6) == 0) {
        // The process ID is all the caller gets to stop it by: a stand-in whose ID cannot be
        // told is stopped, not left serving.
        const int told = std::printf("%ld\n", static_cast<long>(child));
        const int error = told < 0 || std::fflush(stdout) != 0 || std::ferror(stdout) ? errno : 0;
        if (told < 0 || error != 0) {
            kill(child, SIGTERM);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            std::fprintf(stderr,
                         "morvane-hostsim: cannot print the stand-in's process ID on standard "
                         "output (%s); stopped it\n",
                         error != 0 ? std::strerror(error) : "closed");
            std::_Exit(kExitFailure);
        }
        std::_Exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : kExitFailure);
}

}  // namespace morvane::hostsim::os
