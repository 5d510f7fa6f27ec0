// SPDX-License-Identifier: MIT
// The one shape of morvanectl's outputs: watch's and record's (exchange_outputs.h), check-host's
// reports (check_reports.h) and compare's (compare_outputs.h) are each a writer behind an Output,
// told in turn through one OutputSet, which tells each failure once and spares a failed writer.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace morvane::cli {

// A writer of one format. Each kind adds what it is told (Tell, with that kind's arguments).
class Output {
public:
    virtual ~Output() = default;
    // True once the output cannot go on; `why` says why (empty: told already). A writer onto
    // standard output never fails on its own: FinishOutput tells a write error there.
    virtual bool Failed(std::string& why) const {
        why.clear();
        return false;
    }
    // False for an output that must have no gap: once any output failed, it is told no more.
    virtual bool TakesAfterAFailure() const { return true; }
    // At the subcommand's end; false, with `error`, when the output could not be finished. One
    // that writes as it is told has nothing left to finish.
    virtual bool End(std::string& /*error*/) { return true; }
};

// The outputs a subcommand's options chose, in the order they are told.
template <class Kind>
class OutputSet {
public:
    OutputSet(std::vector<std::unique_ptr<Kind>> outputs, std::ostream& err)
        : outputs_(std::move(outputs)), failed_(outputs_.size(), false), err_(err) {}

    // `tell(output)` to each output in turn that has not failed, checking each after it was
    // told; after a gap (one failed, or `gapped`: the caller lost something), not to one that
    // must have none. True when an output failed now.
    template <class Telling>
    bool Tell(Telling&& tell, bool gapped = false) {
        bool failedNow = false;
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            Kind& output = *outputs_[i];
            if (!failed_[i] && (!(gapped || failed()) || output.TakesAfterAFailure())) {
                tell(output);
                failedNow = Check() || failedNow;
            }
        }
        return failedNow;
    }
    // Tells on err, once, each output that failed since the last check; true when one did.
    bool Check() {
        bool failedNow = false;
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            std::string why;
            if (!failed_[i] && outputs_[i]->Failed(why)) {
                failed_[i] = true;
                any_ = true;
                failedNow = true;
                if (!why.empty()) {
                    err_ << "morvanectl: " << why << "\n";
                }
            }
        }
        return failedNow;
    }
    bool failed() const { return any_; }
    // Ends each output; false when one could not be finished, told on err when `tell`.
    bool End(bool tell = true) {
        bool ended = true;
        for (const auto& output : outputs_) {
            std::string error;
            if (!output->End(error)) {
                if (tell && ended) {
                    err_ << "morvanectl: " << error << "\n";
                }
                ended = false;
            }
        }
        return ended;
    }

private:
    const std::vector<std::unique_ptr<Kind>> outputs_;
    std::vector<bool> failed_;
    bool any_ = false;
    std::ostream& err_;
};

}  // namespace morvane::cli
