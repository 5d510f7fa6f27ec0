// SPDX-License-Identifier: MIT
// morvanectl's subcommands that watch the exchange directory rather than make one call:
// check-host, watch and record.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/exchange_dir.h"
#include "morvane/host_check.h"
#include "report_file.h"
#include "subcommand_group.h"
#include "subcommands.h"
#include "watch_commands.h"

namespace morvane::cli {

namespace {

// Declares check-host, watch and record on the command line and starts the one that was given. Add
// binds each option to a field of check_ or watching_, parsing fills those fields, and Run then
// reads them. Add must therefore come first, and the object must stay in place until Run is done.
// Run refuses option values that clash before it hands over to RunCheckHost or RunWatch, whose
// exit status it returns.
class WatchSubcommands : public SubcommandGroup {
public:
    void Add(CLI::App& app) override {
        // The subcommands that watch the exchange directory rather than make one call.
        std::vector<std::string> ruleNames;
        // The names --rule accepts come from the rule table itself, so a rule added there is
        // accepted here with no further change.
        for (const auto& rule : morvane::kHostRules) {
            ruleNames.push_back(rule.name);
        }
        // The statuses in the help are built from kCheckHostExits: "0: every rule checked holds,
        // 1: one fails, ...".
        checkHost_ = app.add_subcommand(
            "check-host",
            "Check the host that serves the exchange directory against its contract, rule by rule "
            "(exit status " +
                ExitStatusText(kCheckHostExits, ": ") + ")");
        checkHost_->add_flag("--allow-changes", check_.allowChanges,
                             "Also send the file commands, on scratch files; without it only Open, "
                             "GetSWVersion and Close are sent");
        // Bound to a vector, so each repeat adds a name; left out, the vector stays empty, which
        // means all rules.
        checkHost_->add_option("--rule", check_.rules, "Check only this rule (repeatable)")
            ->type_name("NAME")
            ->check(CLI::IsMember(ruleNames));
        checkHost_->add_option("--junit", check_.junitFile, "Write a JUnit XML report to FILE")
            ->type_name("FILE");
        checkHost_->add_flag("--json", check_.json, "Print the report as JSON");
        checkHost_
            ->add_option("--html", check_.htmlFile,
                         "Write a timeline page to FILE: one self-contained HTML file, with "
                         "each rule's verdict linked to the exchanges that decided it")
            ->type_name("FILE");
        checkHost_->add_flag("--list", check_.list,
                             "List the rules and what is sent; send nothing");
        watch_ = app.add_subcommand(
            "watch",
            "Show every exchange in the exchange directory as it happens, from any client, "
            "until Ctrl+C");
        watch_->add_flag("--json", watching_.json, "One JSON object per exchange");
        record_ = app.add_subcommand(
            "record",
            "Watch as watch does and write each exchange as a rule of a scenario that "
            "morvane-hostsim --scenario replays strictly; each exchange adds its rule, so the "
            "file is complete after every exchange");
        // Required, so recordFile is never left unset for record, while watch has no such option
        // and leaves it empty. RunWatch tells the two apart by that alone.
        record_->add_option("FILE", watching_.recordFile, "The scenario file to write")->required();
        record_
            ->add_option("--fallback", watching_.fallback,
                         "Actions of a last rule, for calls the recording does not hold (for "
                         "example \"result=-7\"); without it a strict replay refuses them with "
                         "-2, and a lenient one lets the host's model answer them")
            ->type_name("ACTIONS");
        // RunWatch turns overwrite on in its own copy of the options for this flag, so --overwrite
        // need not be given for the recording to be rewritten.
        record_->add_flag(
            "--new-episodes", watching_.newEpisodes,
            "FILE is a recording already: an exchange it holds a rule for (the next one not yet "
            "met of its command text, as a strict replay takes them) keeps that rule and its "
            "comment, the others are recorded; FILE is rewritten as the exchanges come, without "
            "the rules no exchange met, and keeps its fallback unless --fallback is given");
        record_->add_flag("--json", watching_.json, "Show each exchange as one JSON object");
        // Both commands bind the same field of watching_, so RunWatch reads one set of options
        // whichever was given.
        for (CLI::App* command : {watch_, record_}) {
            command
                ->add_option("--html", watching_.htmlFile,
                             "Write a timeline page of the exchanges to FILE: one "
                             "self-contained HTML file, replaced after every exchange; it "
                             "reloads itself while the watch runs")
                ->type_name("FILE");
        }
        for (CLI::App* command : {watch_, record_}) {
            command
                ->add_option("--trace", watching_.traceFile,
                             "The library's trace of the calls (the file MORVANE_TRACE names "
                             "in the callers): an exchange a line accounts for is told from "
                             "it, with the caller's own result and looks")
                ->type_name("FILE");
        }
        for (CLI::App* command : {watch_, record_}) {
            command->add_flag("--overwrite", watching_.overwrite,
                              "Replace a regular file already at an output (the recording, "
                              "--html; keeping its mode); without it an existing one is "
                              "refused, and anything but a regular file always is");
        }
        // Bound to check_, apart from the flag of the same name above, because RunCheckHost takes
        // only check_.
        checkHost_->add_flag("--overwrite", check_.overwrite,
                             "Replace a regular file already at --junit or --html (keeping its "
                             "mode); without it an existing one is refused, and anything but a "
                             "regular file always is");
    }

    std::optional<int> Run(const CLI::App& app, const CommonOptions& common) override {
        if (app.got_subcommand(checkHost_)) {
            // Compared only when both are given, since either may be left out. One file cannot
            // hold both reports: the second written would replace the first.
            if (!check_.junitFile.empty() && !check_.htmlFile.empty() &&
                SameFile(check_.junitFile, check_.htmlFile)) {
                return Usage("--junit and --html name the same file");
            }
            // 0 stands for no --timeout, so check-host falls back to 30 seconds; --timeout 5 gives
            // 5. This assignment always replaces the field's own default.
            check_.timeoutSeconds = common.timeoutSeconds > 0 ? common.timeoutSeconds : 30;
            return RunCheckHost(morvane::FixedExchangeDir(), check_, std::cout, std::cerr);
        }
        // One path serves both commands. For watch, fallback and recordFile are empty, so the two
        // checks below let it through.
        if (app.got_subcommand(watch_) || app.got_subcommand(record_)) {
            // Refused here, before RunWatch opens or replaces any file, so a bad value leaves an
            // existing recording as it was.
            if (watching_.fallback.find_first_of("\r\n") != std::string::npos) {
                return Usage("--fallback must be one line");
            }
            if (!watching_.recordFile.empty() && !watching_.htmlFile.empty() &&
                SameFile(watching_.recordFile, watching_.htmlFile)) {
                return Usage("the recording and --html name the same file");
            }
            return RunWatch(morvane::FixedExchangeDir(), watching_, std::cout, std::cerr);
        }

        // None of this group's subcommands was given: no status, which differs from a status of 0,
        // so the caller can tell that nothing ran.
        return std::nullopt;
    }

private:
    // Written by the parser through the references Add handed out, so neither may be moved or
    // reset between Add and Run.
    CheckOptions check_;
    WatchOptions watching_;
    // Owned by the application, not by this class: they are valid only while the App given to Add
    // lives. Run uses them to ask that same App which subcommand was parsed.
    CLI::App* checkHost_ = nullptr;
    CLI::App* watch_ = nullptr;
    CLI::App* record_ = nullptr;
};

}  // namespace

// The caller owns the group and must keep it alive past parsing, as the App's options write into
// its fields.
std::unique_ptr<SubcommandGroup> MakeWatchSubcommands() {
    return std::make_unique<WatchSubcommands>();
}

}  // namespace morvane::cli
