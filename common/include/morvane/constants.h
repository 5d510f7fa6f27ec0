// SPDX-License-Identifier: MIT
// The fixed values of the Morvane exchange, named once for every part of the system.
#pragma once

#include <chrono>
#include <cstddef>

namespace morvane {

// The library looks at the exchange directory once per interval, sleeping before every look.
inline constexpr std::chrono::milliseconds kPollInterval{200};
// Looks without progress before a wait gives up (about two seconds at the fixed interval).
inline constexpr int kLookLimit = 10;
// How long a wait lasts when every look finds nothing: the ten looks, in milliseconds.
inline constexpr long long kLibraryWaitMs = kPollInterval.count() * kLookLimit;

// A command text is at most 511 characters plus its terminator.
inline constexpr std::size_t kCommandBufferSize = 512;
// Only this many characters of the status file's first line are read.
inline constexpr std::size_t kStatusLineChars = 127;
// Every line the test program shows, and its path copy, fits this buffer with its terminator.
inline constexpr std::size_t kLineBufferSize = 256;

// Version told by QorSLIMbusMVGetDLLVersion: major * 256 + minor, so 1.00.
inline constexpr int kLibraryVersion = 0x0100;

// The exchange files; the directory is fixed per platform (see morvane/exchange_dir.h).
inline constexpr const char* kCommandFileName = "__MV_cmd.txt";
inline constexpr const char* kBusyFileName = "__MV_busy.txt";
inline constexpr const char* kStatusFileName = "__MV_status.txt";
inline constexpr const char* kReplyFileName = "__MV_reply.bin";

// The Windows exchange directory, drive letter and all.
inline constexpr const char* kWindowsExchangeDir = "c:\\mva\\tmp\\";
// On POSIX systems the exchange directory lies in the calling user's home directory.
inline constexpr const char* kPosixExchangeSubdir = ".mva/tmp/";

}  // namespace morvane
