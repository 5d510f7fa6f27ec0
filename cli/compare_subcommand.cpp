// SPDX-License-Identifier: MIT
// morvanectl compare A B: what changed between two sessions, exchange by exchange.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "compare_outputs.h"
#include "morvane/regular_file.h"
#include "morvane/session_compare.h"
#include "morvane/visible_text.h"
#include "own_trace.h"
#include "standard_streams.h"
#include "subcommand_group.h"
#include "subcommands.h"

namespace morvane::cli {

namespace {

// The largest session file read: a long watch log, with room to spare.
constexpr std::size_t kMaxSessionBytes = std::size_t{64} << 20;
// Compared as a whole string, so a file that is really called "-" can still be named as "./-".
constexpr const char* kStandardInput = "-";

// Hands `status` back, so that a caller can tell the message and leave Run in one return
// statement. The message goes through VisibleText because it can hold file names and errors about
// a file's content.
int Refuse(int status, const std::string& message) {
    std::cerr << "morvanectl: " << VisibleText(message) << "\n";
    return status;
}

// The file's text, or nothing with `error` set. Only a regular file is read, and only so much.
std::optional<std::string> ReadWhole(const std::string& path, std::string& error) {
    if (path == kStandardInput) {
        return ReadStandardInput(kMaxSessionBytes, error);
    }
    RegularFile file(path, RegularFile::Links::Follow);
    // Absent, not openable and too large are asked in this order so that each gets its own
    // message, and the size is looked at only once the file is open.
    if (!file.present()) {
        error = "cannot read " + path + ": no such file";
        return std::nullopt;
    }
    if (!file.open()) {
        error = "cannot read " + path + ": " +
                (file.special() ? "it is not a regular file" : "it cannot be opened");
        return std::nullopt;
    }
    if (file.size() > kMaxSessionBytes) {
        error = "cannot read " + path + ": larger than " + std::to_string(kMaxSessionBytes >> 20) +
                " MiB";
        return std::nullopt;
    }
    // One byte more than the size just reported, so that growth past the limit shows. A file of
    // exactly 67108864 bytes (64 MiB) gets a buffer of 67108865, and filling it proves that the
    // file is now too large. A smaller file that grew meanwhile is read up to that one extra byte.
    std::string text(static_cast<std::size_t>(file.size()) + 1, '\0');
    const long long got = file.ReadUpTo(text.data(), text.size(), false);
    // The negative case is tested before the cast, which would turn it into a huge unsigned
    // number; the message then tells the two cases apart.
    if (got < 0 || static_cast<std::size_t>(got) > kMaxSessionBytes) {
        error = "cannot read " + path + (got < 0 ? ": a read failed" : ": it grew past the limit");
        return std::nullopt;
    }
    // Cuts off the unused tail: at least the extra byte when the file kept its size, more when it
    // shrank. Without this the session text would end in NUL characters.
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// Add binds the command line options to the fields below, and Run reads them after parsing. The
// object must therefore stay alive, and at the same address, from Add until parsing is over.
class CompareSubcommand : public SubcommandGroup {
public:
    void Add(CLI::App& app) override {
        compare_ = app.add_subcommand(
            "compare",
            "Set two sessions side by side, exchange by exchange: recordings of record or logs of "
            "watch --json, in any mix, of at most 64 MiB each (\"-\": standard input), aligned "
            "by their command texts as diff aligns lines. Exit status " +
                ExitStatusText(kCompareExits, ": ") +
                "; Ctrl+C, SIGTERM or SIGHUP remove a page half written");
        compare_
            ->add_option("A", fileA_,
                         "The first session: a recording or a watch --json log, or - for "
                         "standard input")
            ->required()
            ->type_name("FILE");
        compare_->add_option("B", fileB_, "The second session")->required()->type_name("FILE");
        compare_->add_flag("--json", json_,
                           "One JSON object per pair (both sides and their differences), then "
                           "the summary");
        compare_
            ->add_option("--html", html_,
                         "Write a page to FILE: the two timelines side by side on one scale, the "
                         "changed rows marked; never one of the sessions")
            ->type_name("FILE");
        // Written straight into the options handed to Compare, with no field of its own.
        compare_->add_flag("--ignore-timing", options_.ignoreTiming,
                           "Compare results and the host's removals only, not the times: for "
                           "sessions recorded on machines of different speed");
        compare_
            ->add_option("--trace", traces_,
                         "The library's trace of the calls (the file MORVANE_TRACE named in the "
                         "callers; repeatable): an exchange of a watch --json log that a line "
                         "accounts for is told from it, with the caller's own result")
            ->type_name("FILE");
        compare_->add_flag("--overwrite", overwrite_,
                           "Replace a regular file already at --html (keeping its mode)");
    }

    // Nothing means that another subcommand was given and the caller should go on looking; a value
    // is the exit status of a comparison that was asked for, even when it was refused.
    std::optional<int> Run(const CLI::App& app, const CommonOptions&) override {
        if (!app.got_subcommand(compare_)) {
            return std::nullopt;
        }
        const std::string* files[2] = {&fileA_, &fileB_};
        // Standard input can be read to its end only once, so the second session would find
        // nothing left.
        if (fileA_ == kStandardInput && fileB_ == kStandardInput) {
            return Usage("compare reads standard input as one session, not both");
        }
        // Filled by position: json, htmlFile, overwrite, sessionFiles. Two of these are bools, so
        // a change of the field order in CompareOutputOptions could swap them without a compile
        // error.
        CompareOutputOptions chosen{json_, html_, overwrite_, {}};
        // Standard input has no path that --html could be checked against, so only named files are
        // listed.
        for (const std::string* file : files) {
            if (*file != kStandardInput) {
                chosen.sessionFiles.push_back(*file);
            }
        }
        std::string error;
        // Comes before the sessions are read, so a page that cannot be taken is refused as a usage
        // error without waiting for standard input.
        auto opened = OpenCompareOutputs(chosen, std::cout, error);
        if (!opened) {
            return Usage(error);
        }
        OutputSet<CompareOutput> outputs(std::move(*opened), std::cerr);
        Session sessions[2];
        // Either session failing to read ends the run here, before outputs.Tell, so no partial
        // comparison is printed.
        for (int k = 0; k < 2; ++k) {
            const auto text = ReadWhole(*files[k], error);
            if (!text) {
                return Refuse(kExitNotRead, error);
            }
            const std::string name = *files[k] == kStandardInput ? "standard input" : *files[k];
            SessionRead read = ReadSession(name, *text);
            // With a known line the message starts like "a.log:12: ", and with errorLine 0 like
            // "a.log: ".
            if (!read.error.empty()) {
                return Refuse(kExitNotRead,
                              name +
                                  (read.errorLine > 0 ? ":" + std::to_string(read.errorLine)
                                                      : std::string()) +
                                  ": " + read.error);
            }
            sessions[k] = std::move(read.session);
        }
        // The calls of all the --trace files are pooled in the order given and offered to both
        // sessions, since the options do not say which trace belongs to which.
        std::vector<TracedCall> calls;
        for (const std::string& trace : traces_) {
            auto read = ReadLibraryTrace(trace, error);
            if (!read) {
                return Refuse(kExitNotRead, "--trace: " + error);
            }
            calls.insert(calls.end(), read->calls.begin(), read->calls.end());
        }
        // Must come before Compare, which then sees the exchanges as the trace tells them.
        for (Session& session : sessions) {
            TellFromTrace(session, calls);
        }
        const auto pairs = Compare(sessions[0], sessions[1], options_);
        outputs.Tell([&](CompareOutput& output) { output.Tell(sessions[0], sessions[1], pairs); });
        // As with diff, a difference is an exit status of its own and not an error: kExitFailure
        // here says only that the sessions differ.
        const int answer = AnyDifference(pairs) ? kExitFailure : kExitSuccess;
        // End runs first, because an output may do its last writing there; failed() is asked only
        // if End succeeded. The answer stands only when both are well, so a script never takes a
        // lost page for a finished comparison.
        const int status = outputs.End() && !outputs.failed() ? answer : kExitCompareNotWritten;
        // Lost output is no read error: its own status.
        return FinishOutput(status) == status ? status : kExitCompareNotWritten;
    }

private:
    // Null until Add has run, and owned by the CLI::App; Run uses it to recognise its own
    // subcommand.
    CLI::App* compare_ = nullptr;
    std::string fileA_, fileB_, html_;
    std::vector<std::string> traces_;
    bool json_ = false;
    bool overwrite_ = false;
    CompareOptions options_;
};

}  // namespace

std::unique_ptr<SubcommandGroup> MakeCompareSubcommand() {
    return std::make_unique<CompareSubcommand>();
}

}  // namespace morvane::cli
