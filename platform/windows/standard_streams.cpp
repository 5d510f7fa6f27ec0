// SPDX-License-Identifier: MIT
#include "morvane/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace morvane {

// Switches standard input to binary, so CR LF and Ctrl+Z arrive unchanged; filling missing streams
// does nothing here.
void FillMissingStandardStreams() noexcept {}

void ReadStandardInputAsBytes() noexcept {
    _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace morvane
