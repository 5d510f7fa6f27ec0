// SPDX-License-Identifier: MIT
// The library's file view of the real exchange directory, made of the platform layer's
// primitives (morvane/regular_file.h, morvane/small_file.h). The lock that makes callers in
// separate processes take turns is the platform's too (morvane/directory_lock.h), and so is the
// traced builds' trace line (morvane/append_line.h).
#pragma once

#include "exchange_files.h"

namespace morvane::os {

// The platform's file view; its `self` is unused.
const ExchangeFiles& PlatformFiles() noexcept;

}  // namespace morvane::os
