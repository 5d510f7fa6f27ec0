// SPDX-License-Identifier: MIT
// Windows: a file that lines are appended to, opened anew at each read and shared fully.
#include "morvane/control_channel.h"

#include <windows.h>

#include "handle.h"
#include "last_error.h"

namespace morvane {

namespace {

// Read in portions of at most this much per look.
constexpr DWORD kPortion = 4096;

}  // namespace

ControlChannel::Kind ControlChannel::ThisMachines() noexcept {
    return Kind::AppendedFile;
}

ControlChannel::~ControlChannel() = default;

bool ControlChannel::Open(const std::string& path, std::string& error) {
    path_ = path;
    // Made if missing; what is already in it is not taken again.
    const Handle control(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!control.valid()) {
        error = "cannot open the control file " + path + ": " + LastError();
        return false;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(control.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(control.get(), &size)) {
        error = "the control path " + path + " is not a file";
        return false;
    }
    offset_ = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

int ControlChannel::Descriptor() const noexcept {
    return -1;
}

std::string ControlChannel::Read() {
    const Handle control(::CreateFileA(path_.c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!control.valid() || !::GetFileSizeEx(control.get(), &size)) {
        return {};
    }
    const auto end = static_cast<std::uint64_t>(size.QuadPart);
    if (end < offset_) {
        offset_ = 0;  // emptied: read it from the start again
    }
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(offset_);
    char buffer[kPortion];
    DWORD got = 0;
    if (end <= offset_ || !::SetFilePointerEx(control.get(), from, nullptr, FILE_BEGIN) ||
        !::ReadFile(control.get(), buffer, sizeof buffer, &got, nullptr)) {
        return {};
    }
    offset_ += got;
    return std::string(buffer, got);
}

bool ControlChannel::Gone() const {
    return false;
}

}  // namespace morvane
