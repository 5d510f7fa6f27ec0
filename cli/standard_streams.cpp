// SPDX-License-Identifier: MIT
#include "standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "morvane/standard_streams.h"
#include "subcommands.h"

namespace morvane::cli {

// Carries the program's output to its end and reads bounded input. FlushOutput can run many times
// and leaves a failure's errno in firstWriteError. FinishOutput flushes once more, closes stdout
// and picks the exit status from the stream's state and that saved errno.
void GuardStandardStreams() {
    FillMissingStandardStreams();
}

namespace {

int firstWriteError = 0;
bool finished = false;

}  // namespace

void FlushOutput() {
    const bool wasGood = std::cout.good();
    // Cleared so that an errno left by an earlier call is not taken for this flush's reason.
    errno = 0;
    std::cout.flush();
    if (!std::cout.good() && firstWriteError == 0) {
        firstWriteError = wasGood && errno != 0 ? errno : 0;
    }
}

int FinishOutput(int status) {
    if (finished) {
        return status;
    }
    finished = true;
    FlushOutput();
    bool failed = !std::cout.good();
    int error = firstWriteError;
    errno = 0;
    // Catches what went wrong in the C stream below std::cout, whose own state may still be good.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        failed = true;
        error = error != 0 ? error : errno;
    }
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (!failed) {
        return status;
    }
    std::cerr << "morvanectl: write error: "
              << (error != 0 ? std::strerror(error) : "the output could not be written") << "\n";
    return kExitWriteError;
}

std::optional<std::string> ReadStandardInput(std::size_t limit, std::string& error) {
    ReadStandardInputAsBytes();  // every byte as it is
    std::string text;
    char buffer[1 << 16];
    // Goes on at exactly `limit` bytes, so that one more read can show whether there is more.
    while (text.size() <= limit) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
        text.append(buffer, got);
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(stdin) != 0) {
        error = "standard input cannot be read";
        return std::nullopt;
    }
    if (text.size() > limit) {
        error = "standard input holds more than " + std::to_string(limit >> 20) + " MiB";
        return std::nullopt;
    }
    return text;
}

}  // namespace morvane::cli
