// SPDX-License-Identifier: MIT
// The stand-in host's platform on this machine, written once over the platform layer: the
// directory's changes, or looks where none are told, for each command written; a claim of the
// directory for one host; the control channel beside it; stop requests and the busy file.
#include "disk_platform.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "exchange_server.h"
#include "morvane/background.h"
#include "morvane/constants.h"
#include "morvane/control_channel.h"
#include "morvane/directory_changes.h"
#include "morvane/directory_claim.h"
#include "morvane/exchange_location.h"
#include "morvane/file_facts.h"
#include "morvane/local_time.h"
#include "morvane/path_rules.h"
#include "morvane/small_file.h"
#include "morvane/stop_request.h"
#include "path_mapping.h"

namespace morvane::hostsim {

namespace {

// Where paths in commands are this machine's own (Windows), they are used as they are;
// elsewhere they are mapped into a tree of drives.
bool MapsDrivePaths() {
    return !ThisMachinesPaths().drives;
}

PlatformTraits ThisMachinesTraits() {
    const bool fifo = ControlChannel::ThisMachines() == ControlChannel::Kind::Fifo;
    return {
        MapsDrivePaths(),
        ServesInBackground(),
        MapsDrivePaths() ? "Paths like C:\\mva\\Scripts\\x.lst are mapped to "
                           "DRIVE_ROOT/drive_c/mva/Scripts/x.lst."
                         : "Paths in commands are used as they are.",
        StopRequestNames(),
        fifo ? "A FIFO beside (not inside) the exchange directory, made if missing: each line "
               "written to it is a scenario rule, tried before all others, without a restart"
             : "A file beside (not inside) the exchange directory, made if missing: each line "
               "appended to it is a scenario rule, tried before all others, without a restart",
    };
}

// Where changes are not told, a look every 10 ms: well under the 20 ms in which a command must
// be noticed, as a new command file is taken at the second look that finds it unchanged.
constexpr int kLookMs = 10;
// An empty command file is taken only after this many unchanged looks.
constexpr int kEmptyCommandLooks = 10;
// How often the control channel's path is checked for removal or replacement.
constexpr int kControlCheckMs = 500;

class DiskPlatform final : public HostPlatform {
public:
    DiskPlatform() : traits_(ThisMachinesTraits()), changes_(kLookMs) {}

    FileStore& Files() override { return disk_; }
    const PlatformTraits& Traits() const override { return traits_; }
    std::string DefaultDriveRoot(const std::string& exchangeDir) const override;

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
    bool TakeBusyFile(const std::string& path) override {
        const bool held = MakeRegularFile(path);
        HoldingDropFile(held);
        return held;
    }
    void DropBusyFile(const std::string& path) override {
        Remove(path);
        HoldingDropFile(false);
    }
    bool Exists(const std::string& path) override { return SomethingAt(path); }
    std::optional<std::chrono::milliseconds> Age(const std::string& path) override {
        return WrittenAgo(path);
    }
    bool Remove(const std::string& path) override { return RemoveFile(path); }
    void SignalReady(int fd) override { SignalServing(fd); }
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    std::string LocalClock() override { return LocalTimeOfDay(); }

private:
    // Counts the command file's whole writes among the changes told; true when the directory
    // itself went.
    bool ReadChanges();
    // Where no change is told: whether this look finds a new write of the command file that has
    // stayed the same since the last.
    bool LookedAtCommand();

    const PlatformTraits traits_;
    DiskFileStore disk_;
    DirectoryClaim claim_;
    DirectoryChanges changes_;
    int commandWrites_ = 0;  // told by the changes, not yet reported
    bool directoryLost_ = false;
    ControlChannel control_;
    std::string controlPath_;
    std::string commandPath_;
    std::optional<std::string> served_;     // the command file's write last reported
    std::optional<std::string> candidate_;  // a new write, until it has stayed the same
    int steadyLooks_ = 0;
};

std::string DiskPlatform::DefaultDriveRoot(const std::string& exchangeDir) const {
    if (!MapsDrivePaths()) {
        return {};
    }
    // Windows paths in commands land in a Wine-like tree of drives.
    const std::string root = DriveRootOfExchangeDir(exchangeDir);
    if (!root.empty()) {
        return root;
    }
    const std::string home = UserHomeDirectory();
    return home.empty() ? home : home + ".mva/drives";
}

ClaimResult DiskPlatform::ClaimDirectory(const std::string& dir, std::string& error) {
    switch (claim_.Take(dir, "morvane-hostsim", error)) {
        case DirectoryClaim::Result::Claimed: return ClaimResult::Claimed;
        case DirectoryClaim::Result::HeldElsewhere: return ClaimResult::AlreadyServed;
        case DirectoryClaim::Result::Failed: break;
    }
    return ClaimResult::Failed;
}

bool DiskPlatform::StartWatch(const std::string& dir, const std::string& controlPath,
                              std::string& error) {
    // The control channel lies beside the directory, never in it, where clients' files are.
    controlPath_ = controlPath;
    if (!controlPath.empty() && !control_.Open(controlPath, error)) {
        return false;
    }
    commandPath_ = dir + kCommandFileName;
    if (!DirectoryChanges::Told()) {
        // A command file left from before the host started is not a new command.
        const auto write = ListedWriteOf(commandPath_);
        served_ = write ? std::optional<std::string>(write->stamp) : std::nullopt;
    }
    return changes_.Open(dir, error);
}

bool DiskPlatform::ReadChanges() {
    return changes_.Read([this](const DirectoryChange& change) {
        if (change.finished && std::strcmp(change.name, kCommandFileName) == 0) {
            ++commandWrites_;
        }
    });
}

bool DiskPlatform::LookedAtCommand() {
    // Looked at without opening it, so the host never stands in the way of the library writing
    // or removing the file. A write is taken once the file has stayed the same for a look: the
    // library writes its command in one piece, so a file with text in it is whole; an empty one
    // may still be about to get its text, and is given longer.
    const auto write = ListedWriteOf(commandPath_);
    if (!write) {
        served_.reset();
        candidate_.reset();
        return false;
    }
    if (served_ == write->stamp) {
        return false;
    }
    if (candidate_ != write->stamp) {
        candidate_ = write->stamp;
        steadyLooks_ = 0;
        return false;
    }
    if (++steadyLooks_ < (write->size == 0 ? kEmptyCommandLooks : 1)) {
        return false;
    }
    served_ = write->stamp;
    candidate_.reset();
    return true;
}

WatchEvent DiskPlatform::NextEvent(std::string& text) {
    for (;;) {
        // Writes the changes have told come first, in order, and a lost directory after them.
        if (commandWrites_ > 0) {
            --commandWrites_;
            return WatchEvent::CommandWritten;
        }
        if (directoryLost_) {
            return WatchEvent::DirectoryLost;
        }
        const bool hasControl = !controlPath_.empty();
        const DirectoryChanges::Wake wake = changes_.Wait(hasControl ? kControlCheckMs : -1,
                                                          hasControl ? control_.Descriptor() : -1);
        switch (wake) {
            case DirectoryChanges::Wake::Stop: return WatchEvent::Stop;
            case DirectoryChanges::Wake::Failed:
                text = std::string("cannot wait for commands: ") + std::strerror(errno);
                return WatchEvent::Failed;
            case DirectoryChanges::Wake::Lost:
                ReadChanges();
                directoryLost_ = true;
                continue;
            case DirectoryChanges::Wake::Changed:
                directoryLost_ = ReadChanges();
                if (!DirectoryChanges::Told()) {
                    // A look: the control channel is read at each, then the command file.
                    text = hasControl ? control_.Read() : std::string();
                    if (!text.empty()) {
                        return WatchEvent::Control;
                    }
                    if (LookedAtCommand()) {
                        return WatchEvent::CommandWritten;
                    }
                }
                continue;
            case DirectoryChanges::Wake::Input:
                text = control_.Read();
                if (!text.empty()) {
                    return WatchEvent::Control;
                }
                continue;
            case DirectoryChanges::Wake::Quiet: break;
        }
        if (hasControl && control_.Gone()) {
            std::string error;
            if (control_.Open(controlPath_, error)) {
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

}  // namespace

std::unique_ptr<HostPlatform> MakeDiskPlatform() {
    return std::make_unique<DiskPlatform>();
}

}  // namespace morvane::hostsim
