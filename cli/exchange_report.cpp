#include "exchange_report.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>

#include "morvane/constants.h"

namespace morvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Poll often enough to see files that live for a few milliseconds.
constexpr std::chrono::milliseconds kWatchInterval{5};
// A line shown from a file: its first line, at most this long.
constexpr std::size_t kShownChars = 200;

std::mutex outputLock;

// The platform's view of a file: whether it is there, and when a regular one was written.
#ifdef _WIN32
bool Present(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::chrono::system_clock::time_point> RegularFileWritten(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return std::nullopt;
    }
    // 100 ns ticks since 1601, to the Unix epoch of system_clock.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    constexpr unsigned long long kTicksTo1970 = 116444736000000000ULL;
    const auto since1970 = std::chrono::microseconds((ticks - kTicksTo1970) / 10);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

// At most `size` bytes from the start of a regular file; nothing from anything else.
std::string ReadRegularPrefix(const std::string& path, std::size_t size) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text;
    if (::GetFileType(file) == FILE_TYPE_DISK) {
        text.resize(size);
        DWORD got = 0;
        if (!::ReadFile(file, text.data(), static_cast<DWORD>(size), &got, nullptr)) {
            got = 0;
        }
        text.resize(got);
    }
    ::CloseHandle(file);
    return text;
}

std::string Unwritable(const std::string& directory) {
    const DWORD attributes = ::GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return "no such directory";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "not a directory";
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "the directory is read-only";
    }
    return {};
}
#else
bool Present(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::optional<std::chrono::system_clock::time_point> RegularFileWritten(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return std::chrono::system_clock::from_time_t(info.st_mtime) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(
               std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// At most `size` bytes from the start of a regular file; nothing from anything else. The open
// never blocks, so a FIFO planted at an exchange path cannot hold the trace.
std::string ReadRegularPrefix(const std::string& path, std::size_t size) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.resize(size);
        std::size_t used = 0;
        while (used < size) {
            const ssize_t got = read(fd, text.data() + used, size - used);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            used += static_cast<std::size_t>(got);
        }
        text.resize(used);
    }
    close(fd);
    return text;
}

std::string Unwritable(const std::string& directory) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "not a directory";
    }
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}
#endif

std::string FirstLine(const std::string& path) {
    std::string line = ReadRegularPrefix(path, kShownChars);
    line.resize(std::min(line.find('\n'), line.size()));
    while (!line.empty() && (line.back() == '\0' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

const char* Word(bool present) {
    return present ? "present" : "absent";
}

}  // namespace

ExchangeTrace::ExchangeTrace(std::string directory, std::ostream* out)
    : directory_(std::move(directory)),
      out_(out),
      start_(Clock::now()),
      hadCommand_(Present(directory_ + kCommandFileName)),
      hadBusy_(Present(directory_ + kBusyFileName)),
      hadStatus_(Present(directory_ + kStatusFileName)) {
    Note("exchange directory " + directory_);
    thread_ = std::thread([this] { Watch(); });
}

ExchangeTrace::~ExchangeTrace() {
    stop_ = true;
    thread_.join();
}

std::string ExchangeTrace::Stamp() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    char text[32];
    std::snprintf(text, sizeof text, "+%.3f s", seconds);
    return text;
}

void ExchangeTrace::Note(const std::string& line) {
    if (out_ == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> lock(outputLock);
    *out_ << "morvanectl: " << Stamp() << "  " << line << std::endl;
}

void ExchangeTrace::Watch() {
    const std::string command = directory_ + kCommandFileName;
    const std::string busy = directory_ + kBusyFileName;
    const std::string status = directory_ + kStatusFileName;
    bool hadCommand = hadCommand_;
    bool hadBusy = hadBusy_;
    bool hadStatus = hadStatus_;
    int looks = 0;
    auto nextLook = start_ + kPollInterval;
    while (!stop_) {
        const bool hasCommand = Present(command);
        const bool hasBusy = Present(busy);
        const bool hasStatus = Present(status);
        const std::string statusLine = hasStatus ? FirstLine(status) : std::string();
        if (hasStatus || hasBusy) {
            const std::lock_guard<std::mutex> lock(outputLock);
            if (hasStatus) {
                statusLine_ = statusLine;
                statusSeen_ = true;
            }
            busySeen_ = busySeen_ || hasBusy;
        }
        if (hasCommand != hadCommand) {
            Note(hasCommand ? "command file written: \"" + FirstLine(command) + "\""
                            : "command file removed");
        }
        if (hasBusy != hadBusy) {
            Note(hasBusy ? "busy file appeared" : "busy file gone");
        }
        if (hasStatus != hadStatus) {
            Note(hasStatus ? "status file appeared: \"" + statusLine + "\""
                           : "status file removed");
        }
        hadCommand = hasCommand;
        hadBusy = hasBusy;
        hadStatus = hasStatus;
        if (Clock::now() >= nextLook) {
            ++looks;
            nextLook += kPollInterval;
            Note("look " + std::to_string(looks) + ": status " + Word(hasStatus) + ", busy " +
                 Word(hasBusy));
        }
        std::this_thread::sleep_for(kWatchInterval);
    }
}

std::optional<std::string> ExchangeTrace::StatusSeen() const {
    const std::lock_guard<std::mutex> lock(outputLock);
    return statusSeen_ ? std::optional<std::string>(statusLine_) : std::nullopt;
}

bool ExchangeTrace::BusySeen() const {
    const std::lock_guard<std::mutex> lock(outputLock);
    return busySeen_ || hadBusy_;
}

bool BusyFileStands(const std::string& directory) {
    return !directory.empty() && Present(directory + kBusyFileName);
}

std::string WhyNotWritable(const std::string& directory) {
    if (directory.empty()) {
        return "no exchange directory: the user has no home directory";
    }
    const std::string why = Unwritable(directory);
    if (!why.empty()) {
        return why;
    }
    return "a status file there cannot be removed, or the disk is full";
}

std::string HostMessage(const std::string& directory, std::chrono::system_clock::time_point since) {
    const std::string reply = directory + kReplyFileName;
    const auto written = RegularFileWritten(reply);
    // Coarse file system clocks: allow for a stamp a little before the call began.
    if (!written || *written + std::chrono::milliseconds(50) < since) {
        return {};
    }
    return FirstLine(reply);
}

}  // namespace morvane::cli
