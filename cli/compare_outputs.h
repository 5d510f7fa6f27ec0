// SPDX-License-Identifier: MIT
// compare's outputs: the text or JSON lines on stdout and the --html page, each one writer
// behind CompareOutput (an Output, outputs.h). OpenCompareOutputs chooses them from the options,
// in one place.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/session_compare.h"
#include "outputs.h"

namespace morvane::cli {

class CompareOutput : public Output {
public:
    // The comparison of the sessions `a` and `b`, pair by pair.
    virtual void Tell(const Session& a, const Session& b,
                      const std::vector<ComparedPair>& pairs) = 0;
};

struct CompareOutputOptions {
    bool json = false;
    std::string htmlFile;  // the page; "" for none
    bool overwrite = false;
    std::vector<std::string> sessionFiles;  // the files compared, which the page is never
};

// The outputs the options ask for, in the order they are told: the lines, the page. The page's
// file is taken now, so that one that cannot be written is refused before a session is read,
// and a stop while it is written takes it away: nothing, with `error`, when it cannot be taken.
std::optional<std::vector<std::unique_ptr<CompareOutput>>> OpenCompareOutputs(
    const CompareOutputOptions& options, std::ostream& out, std::string& error);

}  // namespace morvane::cli
