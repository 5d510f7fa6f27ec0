// SPDX-License-Identifier: MIT
// check-host's reports: the text or JSON one on stdout, the JUnit file and the timeline page,
// each one writer behind CheckReport (an Output, outputs.h). OpenCheckReports chooses them from
// the options, in one place.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/host_check.h"
#include "outputs.h"
#include "watch_commands.h"

namespace morvane::cli {

// What the check's exchanges came to.
struct CheckRun {
    std::vector<SentExchange> sent;  // in the order sent, the numbers the rules link to
    std::vector<std::string> notes;
    bool stuck = false;    // an exchange was still under way at --timeout
    bool stopped = false;  // a stop request came
    bool foreign = false;  // another client used the directory
};

class CheckReport : public Output {
public:
    // The exchanges so far, after each one sent.
    virtual void Progress(const CheckRun&) {}
    // The verdicts, once the check has judged them.
    virtual void Tell(const CheckRun& run, const std::vector<Verdict>& verdicts) = 0;
};

// The reports the options ask for, in the order they are told: the page, stdout's, the JUnit
// file. The files are taken now, so that a report that may not be written is refused before
// anything is sent: nothing, with `error`, when one cannot be taken. The JUnit file is written
// whole at End (never opened before: a FIFO there cannot hold the check).
std::optional<std::vector<std::unique_ptr<CheckReport>>> OpenCheckReports(
    const std::string& dir, const CheckOptions& options, std::ostream& out, std::string& error);

}  // namespace morvane::cli
