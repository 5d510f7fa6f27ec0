// SPDX-License-Identifier: MIT
// Where watch and record tell each exchange: the lines on stdout (text or JSON), the recording
// and the timeline page, each one writer behind ExchangeOutput (an Output, outputs.h).
// OpenExchangeOutputs chooses them from the options, in one place.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"
#include "morvane/recording.h"
#include "outputs.h"
#include "watch_commands.h"

namespace morvane::cli {

class ExchangeOutput : public Output {
public:
    // Once the watch has its first look, before any exchange; false, with `error`, when the
    // output cannot begin.
    virtual bool Begin(std::string& error) = 0;
    // An exchange as it ended, its command begun at the time of day `clock`; `whole` is false
    // for the last one, seen only as far as it got when the watch ended at `nowMs`.
    virtual void Tell(const ObservedExchange& exchange, const std::string& clock, bool whole,
                      long long nowMs) = 0;
};

// The outputs the options ask for, in the order they are told: the lines, the recording, the
// page. The files are taken now, so that one that cannot be written is refused before the watch
// begins: nothing, with `error`, when one cannot be taken. `earlier` is the recording that
// record --new-episodes adds to.
std::optional<std::vector<std::unique_ptr<ExchangeOutput>>> OpenExchangeOutputs(
    const std::string& dir, const WatchOptions& options, std::optional<EarlierRecording> earlier,
    std::ostream& out, std::string& error);

}  // namespace morvane::cli
