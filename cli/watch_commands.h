// SPDX-License-Identifier: MIT
// The subcommands of morvanectl built on the watching core: watch, record and check-host.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace morvane::cli {

struct WatchOptions {
    bool json = false;         // one JSON object per exchange instead of text
    std::string recordFile;    // record: the scenario file written; "" for watch
    std::string fallback;      // record: the actions of a last rule for calls not recorded
    bool newEpisodes = false;  // record: recordFile is a recording whose rules are kept where met
    bool overwrite = false;    // replace a regular file already at recordFile or htmlFile
    std::string htmlFile;      // the timeline page, replaced after every exchange; "" for none
    std::string traceFile;     // the callers' library trace, followed; "" for none
};

// Watches `dir` until a stop request; returns an exit status.
int RunWatch(const std::string& dir, const WatchOptions& options, std::ostream& out,
             std::ostream& err);

struct CheckOptions {
    bool allowChanges = false;
    std::vector<std::string> rules;  // a subset by name; all when empty
    double timeoutSeconds = 30;
    std::string junitFile;
    bool json = false;
    bool list = false;
    std::string htmlFile;    // the timeline page; "" for none
    bool overwrite = false;  // replace a regular file already at junitFile or htmlFile
};

int RunCheckHost(const std::string& dir, const CheckOptions& options, std::ostream& out,
                 std::ostream& err);

}  // namespace morvane::cli
