// SPDX-License-Identifier: MIT
// A shell user must hear when morvanectl's output was lost: a full disk, a closed pipe, a
// closed stdout. Every line is checked once, at the end, when the output is flushed and closed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace morvane::cli {

// Puts a descriptor on each closed standard stream before anything else is opened, so that no
// later file (a command file, say) takes its number. The descriptor refuses writes, so output
// to a closed stdout still fails and is reported.
void GuardStandardStreams();

// Flushes stdout now, remembering why it failed if it did: the reason is lost by the end.
void FlushOutput();

// Flushes and closes stdout. Returns `status` when all output reached its place; otherwise
// prints "morvanectl: write error: <reason>" on stderr and returns kExitWriteError. Once it has
// run, it returns `status` as it is.
int FinishOutput(int status);

// All of standard input, as bytes, when it holds at most `limit`; nothing (with `error` set)
// when it holds more or cannot be read.
std::optional<std::string> ReadStandardInput(std::size_t limit, std::string& error);

}  // namespace morvane::cli
