// The stand-in host's platform on Windows: the directory is looked at every 10 ms, stop
// requests come through a console control handler, a named mutex keeps one host per directory,
// and the control channel is a file that rules are appended to.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "host_os.h"
#include "morvane/constants.h"
#include "path_parts.h"

namespace morvane::hostsim::os {

namespace {

// Well under the 20 ms in which a command must be noticed: a new command file is taken at the
// second look that finds it unchanged.
constexpr DWORD kLookMs = 10;
// An empty command file is taken only after this many unchanged looks.
constexpr int kEmptyCommandLooks = 10;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE stopEvent = nullptr;     // set by a stop request
HANDLE handledEvent = nullptr;  // set once the host has stopped on its own
std::string busyPath;
std::atomic<bool> holdingBusy{false};

// Runs on a thread of its own. The host gets a second to stop; after that the busy file is
// dropped here and the process ends.
BOOL WINAPI OnConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ::SetEvent(stopEvent);
            if (::WaitForSingleObject(handledEvent, 1000) != WAIT_OBJECT_0) {
                if (holdingBusy) {
                    ::DeleteFileA(busyPath.c_str());
                }
                ::ExitProcess(0);
            }
            return TRUE;
        default: return FALSE;
    }
}

std::string LastError() {
    const DWORD code = ::GetLastError();
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                         0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

bool operator==(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A directory's identity: its volume and file index.
struct DirectoryId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool operator==(const DirectoryId& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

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

std::optional<DirectoryId> DirectoryIdOf(const std::string& dir) {
    const HANDLE handle = ::CreateFileA(dir.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = ::GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(handle);
    if (!got) {
        return std::nullopt;
    }
    return DirectoryId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

DirectoryClaim::~DirectoryClaim() {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

// Named after the directory's identity, not its spelling, so that c:\mva\tmp\ and C:/MVA/tmp
// are one directory.
DirectoryClaim::Result DirectoryClaim::Claim(const std::string& dir, std::string& error) {
    const auto key = DirectoryIdOf(dir);
    if (!key) {
        error = "cannot open " + dir + ": " + LastError();
        return Result::Failed;
    }
    char name[96];
    std::snprintf(name, sizeof name, "Local\\morvane-hostsim.%08lx.%08lx%08lx",
                  static_cast<unsigned long>(key->volume),
                  static_cast<unsigned long>(key->indexHigh),
                  static_cast<unsigned long>(key->indexLow));
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) {
        error = "cannot claim " + dir + ": " + LastError();
        return Result::Failed;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return Result::AlreadyServed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return Result::Claimed;
}

bool InstallStopRequests(const std::string& busy) {
    busyPath = busy;
    stopEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    handledEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A console started with Ctrl+C ignored (a new process group) passes it on all the same.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return stopEvent != nullptr && handledEvent != nullptr &&
           ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested(std::chrono::milliseconds wait) {
    const auto ms = wait.count() > 0 ? static_cast<DWORD>(wait.count()) : 0;
    return ::WaitForSingleObject(stopEvent, ms) == WAIT_OBJECT_0;
}

void SetHoldingBusy(bool holding) {
    holdingBusy = holding;
}

void StopHandled() {
    ::SetEvent(handledEvent);
}

struct CommandWatch::State {
    std::string dir;
    std::string commandPath;
    std::string controlPath;
    DirectoryId dirId;
    std::optional<FileWrite> served;     // the command file's write last reported
    std::optional<FileWrite> candidate;  // a new write, until it has stayed the same
    int steadyLooks = 0;
    unsigned long long controlOffset = 0;
};

CommandWatch::CommandWatch() : state_(std::make_unique<State>()) {}
CommandWatch::~CommandWatch() = default;

bool CommandWatch::Open(const std::string& dir, const std::string& controlPath,
                        std::string& error) {
    State& s = *state_;
    s.dir = dir;
    s.commandPath = dir + kCommandFileName;
    s.controlPath = controlPath;
    const auto key = DirectoryIdOf(dir);
    if (!key) {
        error = "cannot watch " + dir + ": " + LastError();
        return false;
    }
    s.dirId = *key;
    if (!controlPath.empty()) {
        // Made if missing; rules already in it are not taken again.
        const HANDLE control = ::CreateFileA(controlPath.c_str(), GENERIC_READ, kShareAll, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (control == INVALID_HANDLE_VALUE) {
            error = "cannot open the control file " + controlPath + ": " + LastError();
            return false;
        }
        LARGE_INTEGER size{};
        const bool disk =
            ::GetFileType(control) == FILE_TYPE_DISK && ::GetFileSizeEx(control, &size);
        ::CloseHandle(control);
        if (!disk) {
            error = "the control path " + controlPath + " is not a file";
            return false;
        }
        s.controlOffset = static_cast<unsigned long long>(size.QuadPart);
    }
    // A command file left from before the host started is not a new command.
    s.served = CommandFileWrite(s.commandPath);
    return true;
}

WatchEvent CommandWatch::Next(std::string& text) {
    State& s = *state_;
    for (;;) {
        if (::WaitForSingleObject(stopEvent, kLookMs) == WAIT_OBJECT_0) {
            return WatchEvent::Stop;
        }
        const auto dirId = DirectoryIdOf(s.dir);
        if (!dirId || !(*dirId == s.dirId)) {
            return WatchEvent::DirectoryLost;
        }

        if (!s.controlPath.empty()) {
            const HANDLE control =
                ::CreateFileA(s.controlPath.c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (control != INVALID_HANDLE_VALUE) {
                LARGE_INTEGER size{};
                text.clear();
                if (::GetFileSizeEx(control, &size)) {
                    const auto end = static_cast<unsigned long long>(size.QuadPart);
                    if (end < s.controlOffset) {
                        s.controlOffset = 0;  // emptied: read it from the start again
                    }
                    LARGE_INTEGER from{};
                    from.QuadPart = static_cast<LONGLONG>(s.controlOffset);
                    char buffer[4096];
                    DWORD got = 0;
                    if (end > s.controlOffset &&
                        ::SetFilePointerEx(control, from, nullptr, FILE_BEGIN) &&
                        ::ReadFile(control, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                        text.assign(buffer, got);
                        s.controlOffset += got;
                    }
                }
                ::CloseHandle(control);
                if (!text.empty()) {
                    return WatchEvent::Control;
                }
            }
        }

        // Looked at without opening it, so the host never stands in the way of the library
        // writing or removing the file. A write is taken once the file has stayed the same for
        // a look: the library writes its command in one piece, so a file with text in it is
        // whole; an empty one may still be about to get its text, and is given longer.
        const auto key = CommandFileWrite(s.commandPath);
        if (!key) {
            s.served.reset();
            s.candidate.reset();
            continue;
        }
        if (s.served && *s.served == *key) {
            continue;
        }
        if (!s.candidate || !(*s.candidate == *key)) {
            s.candidate = key;
            s.steadyLooks = 0;
            continue;
        }
        if (++s.steadyLooks >= (key->empty() ? kEmptyCommandLooks : 1)) {
            s.served = key;
            s.candidate.reset();
            return WatchEvent::CommandWritten;
        }
    }
}

bool TakeBusyFile(const std::string& path) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    ::CloseHandle(file);
    return regular;
}

bool RemoveFile(const std::string& path) {
    if (::DeleteFileA(path.c_str())) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

void SignalReady(int fd) {
    (void)!_write(fd, "ready\n", 6);
    _close(fd);
}

std::string LocalClock() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
    return text;
}

}  // namespace morvane::hostsim::os
