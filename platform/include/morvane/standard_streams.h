// SPDX-License-Identifier: MIT
// The standard streams as this system hands them to a process.
#pragma once

namespace morvane {

// Opens the null device on each standard stream the process was started without, so that no
// later file takes its number; the descriptor refuses writes. Nothing to do where a missing
// stream takes no number (Windows).
void FillMissingStandardStreams() noexcept;

// Standard input read as bytes: no CR LF turned into LF, no Ctrl+Z taken for its end.
void ReadStandardInputAsBytes() noexcept;

}  // namespace morvane
