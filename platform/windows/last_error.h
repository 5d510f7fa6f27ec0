// SPDX-License-Identifier: MIT
// The system's word for the calling thread's last error, for the Windows implementations.
#pragma once

#include <windows.h>

#include <string>

namespace morvane {

// The last error's system message, without its trailing full stop ("error N" when the system
// has none).
inline std::string LastError() {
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

}  // namespace morvane
