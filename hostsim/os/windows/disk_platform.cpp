// SPDX-License-Identifier: MIT
// The stand-in host's platform on Windows: the directory is looked at every 10 ms, stop
// requests come through the exchange watch's console control handler, a named mutex keeps one host
// per directory, and the control channel is a file that rules are appended to.
#include "disk_platform.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "morvane/constants.h"
#include "morvane/stop_request.h"
#include "windows_files.h"

namespace morvane::hostsim::os {

// Not offered (see the traits): a Windows user starts the stand-in in a console of its own.
int ServeInBackground() {
    return -1;
}

bool OpenLog(const std::string& path, bool, std::string& error) {
    if (std::freopen(path.c_str(), "a", stdout) == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

const PlatformTraits kWindowsTraits = {
    false,
    false,
    "Paths in commands are used as they are.",
    "Ctrl+C or Ctrl+Break",
    "A file beside (not inside) the exchange directory, made if missing: each line appended to "
    "it is a scenario rule, tried before all others, without a restart",
};

// Well under the 20 ms in which a command must be noticed: a new command file is taken at the
// second look that finds it unchanged.
constexpr DWORD kLookMs = 10;
// An empty command file is taken only after this many unchanged looks.
constexpr int kEmptyCommandLooks = 10;
// Control input is read in portions of at most this much per look.
constexpr DWORD kControlPortion = 4096;

bool operator==(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// What tells one write of the command file from the next.
struct FileWrite {
    FILETIME created{};
    FILETIME written{};
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;

    bool operator==(const FileWrite& other) const {
        return created == other.created && written == other.written && sizeHigh == other.sizeHigh &&
               sizeLow == other.sizeLow;
    }
    bool empty() const { return sizeHigh == 0 && sizeLow == 0; }
};

// A disk file's creation and write times and size, read from the directory.
std::optional<FileWrite> CommandFileWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return std::nullopt;
    }
    return FileWrite{info.ftCreationTime, info.ftLastWriteTime, info.nFileSizeHigh,
                     info.nFileSizeLow};
}

class WindowsPlatform final : public HostPlatform {
public:
    FileStore& Files() override { return disk_; }
    const PlatformTraits& Traits() const override { return kWindowsTraits; }
    std::string DefaultDriveRoot(const std::string&) const override { return {}; }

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
    bool Exists(const std::string& path) override {
        return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::optional<std::chrono::milliseconds> Age(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA info{};
        if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
            return std::nullopt;
        }
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const auto ticks = [](const FILETIME& time) {
            return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        return std::chrono::milliseconds((ticks(now) - ticks(info.ftLastWriteTime)) / 10000);
    }
    bool Remove(const std::string& path) override {
        if (::DeleteFileA(path.c_str())) {
            return true;
        }
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    void SignalReady(int fd) override {
        (void)!_write(fd, "ready\n", 6);
        _close(fd);
    }
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    std::string LocalClock() override {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        char text[32];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond,
                      now.wMilliseconds);
        return text;
    }

private:
    // Reads what was appended to the control file since the last look, a bounded portion.
    std::string ReadControl();

    DiskFileStore disk_;
    Handle claim_;
    std::string dir_;
    std::string commandPath_;
    std::string controlPath_;
    DirectoryId dirId_;
    std::optional<FileWrite> served_;     // the command file's write last reported
    std::optional<FileWrite> candidate_;  // a new write, until it has stayed the same
    int steadyLooks_ = 0;
    unsigned long long controlOffset_ = 0;
};

// Named after the directory's identity, not its spelling, so that c:\mva\tmp\ and C:/MVA/tmp
// are one directory.
ClaimResult WindowsPlatform::ClaimDirectory(const std::string& dir, std::string& error) {
    const auto key = DirectoryIdOf(dir);
    if (!key) {
        error = "cannot open " + dir + ": " + LastError();
        return ClaimResult::Failed;
    }
    char name[96];
    std::snprintf(name, sizeof name, "Local\\morvane-hostsim.%08lx.%08lx%08lx",
                  static_cast<unsigned long>(key->volume),
                  static_cast<unsigned long>(key->indexHigh),
                  static_cast<unsigned long>(key->indexLow));
    Handle mutex(::CreateMutexA(nullptr, FALSE, name));
    if (!mutex.valid()) {
        error = "cannot claim " + dir + ": " + LastError();
        return ClaimResult::Failed;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        return ClaimResult::AlreadyServed;
    }
    claim_ = std::move(mutex);
    return ClaimResult::Claimed;
}

bool WindowsPlatform::StartWatch(const std::string& dir, const std::string& controlPath,
                                 std::string& error) {
    dir_ = dir;
    commandPath_ = dir + kCommandFileName;
    controlPath_ = controlPath;
    const auto key = DirectoryIdOf(dir);
    if (!key) {
        error = "cannot watch " + dir + ": " + LastError();
        return false;
    }
    dirId_ = *key;
    if (!controlPath.empty()) {
        // Made if missing; rules already in it are not taken again.
        const Handle control(::CreateFileA(controlPath.c_str(), GENERIC_READ, kShareAll, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!control.valid()) {
            error = "cannot open the control file " + controlPath + ": " + LastError();
            return false;
        }
        LARGE_INTEGER size{};
        if (::GetFileType(control.get()) != FILE_TYPE_DISK ||
            !::GetFileSizeEx(control.get(), &size)) {
            error = "the control path " + controlPath + " is not a file";
            return false;
        }
        controlOffset_ = static_cast<unsigned long long>(size.QuadPart);
    }
    // A command file left from before the host started is not a new command.
    served_ = CommandFileWrite(commandPath_);
    return true;
}

std::string WindowsPlatform::ReadControl() {
    const Handle control(::CreateFileA(controlPath_.c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!control.valid() || !::GetFileSizeEx(control.get(), &size)) {
        return {};
    }
    const auto end = static_cast<unsigned long long>(size.QuadPart);
    if (end < controlOffset_) {
        controlOffset_ = 0;  // emptied: read it from the start again
    }
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(controlOffset_);
    char buffer[kControlPortion];
    DWORD got = 0;
    if (end <= controlOffset_ || !::SetFilePointerEx(control.get(), from, nullptr, FILE_BEGIN) ||
        !::ReadFile(control.get(), buffer, sizeof buffer, &got, nullptr)) {
        return {};
    }
    controlOffset_ += got;
    return std::string(buffer, got);
}

WatchEvent WindowsPlatform::NextEvent(std::string& text) {
    for (;;) {
        if (WaitForStopRequest(static_cast<int>(kLookMs))) {
            return WatchEvent::Stop;
        }
        const auto dirId = DirectoryIdOf(dir_);
        if (!dirId || !(*dirId == dirId_)) {
            return WatchEvent::DirectoryLost;
        }
        if (!controlPath_.empty()) {
            text = ReadControl();
            if (!text.empty()) {
                return WatchEvent::Control;
            }
        }

        // Looked at without opening it, so the host never stands in the way of the library
        // writing or removing the file. A write is taken once the file has stayed the same for
        // a look: the library writes its command in one piece, so a file with text in it is
        // whole; an empty one may still be about to get its text, and is given longer.
        const auto key = CommandFileWrite(commandPath_);
        if (!key) {
            served_.reset();
            candidate_.reset();
            continue;
        }
        if (served_ && *served_ == *key) {
            continue;
        }
        if (!candidate_ || !(*candidate_ == *key)) {
            candidate_ = key;
            steadyLooks_ = 0;
            continue;
        }
        if (++steadyLooks_ >= (key->empty() ? kEmptyCommandLooks : 1)) {
            served_ = key;
            candidate_.reset();
            return WatchEvent::CommandWritten;
        }
    }
}

bool WindowsPlatform::TakeBusyFile(const std::string& path) {
    const Handle file(::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const bool held = file.valid() && IsDiskFile(file.get());
    HoldingDropFile(held);
    return held;
}

}  // namespace

std::unique_ptr<HostPlatform> MakeDiskPlatform() {
    return std::make_unique<WindowsPlatform>();
}

bool MakePrivateDirectories(const std::string& dir, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(dir), failure);
    if (failure && !std::filesystem::is_directory(std::filesystem::path(dir))) {
        error = failure.message();
        return false;
    }
    return true;
}

}  // namespace morvane::hostsim::os
