// SPDX-License-Identifier: MIT
// A scenario: rules that change how the stand-in host answers chosen commands. Pure logic, no
// files and no clock.
//
// One rule per line; blank lines and lines starting with '#' are ignored:
//   MATCH [path=GLOB] [times=N] ACTION...
// MATCH is a command word ("Open", "FileAppend"), a three-digit command number ("007"), or "*".
// path= matches the command's path with '*' and '?' wildcards; exact= matches the whole command
// text, with each blank, '%' and control character written as %XX (as morvanectl record writes
// it); times= limits the rule to its next N matches (without it, every match). The actions:
//   result=N         answer N, executing nothing
//   execute          carry the command out (what an unmatched command gets)
//   delay-ms=N       hold the busy file N ms before answering
//   linger-looks=N   keep the busy file N looks of 200 ms after the status
//   linger-ms=N      keep the busy file N ms after the status (added to linger-looks)
//   remove-status-ms=N  remove the status file N ms after writing it, as no host should
//   raw-status=TEXT  write TEXT (the rest of the line) as the status file, executing nothing
//   never-answer     read the command and answer nothing (with delay-ms, hold the busy file
//                    that long first, then drop it)
//   busy-forever     take the busy file and never answer
// Rules are tried in order; the first that matches and has matches left is applied.
//
// A recording (what morvanectl record writes) begins with kRecordingHeader and ends every line
// with a line end; one whose last line has none was cut short, and is refused whole.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::hostsim {

// The largest values the rules take, and the largest scenario file read.
inline constexpr int kMaxDelayMs = 86400000;  // a day
inline constexpr int kMaxLingerLooks = 100000;
inline constexpr std::size_t kMaxScenarioBytes = std::size_t{1} << 20;

// The opening comment of a recording; its first line tells a recording from a hand-written
// scenario.
inline constexpr const char* kRecordingHeader =
    "# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
    "# Replay: morvane-hostsim --scenario THIS_FILE\n";

struct Rule {
    std::string match = "*";               // word, three-digit number, or "*"
    std::optional<std::string> path;       // glob on the command's path
    std::optional<std::string> exact;      // the whole command text
    std::optional<int> timesLeft;          // nothing: every match
    std::optional<int> result;             // answer this, executing nothing
    std::optional<std::string> rawStatus;  // write this as the status, executing nothing
    std::chrono::milliseconds delay{0};
    int lingerLooks = 0;
    std::chrono::milliseconds linger{0};
    std::optional<std::chrono::milliseconds> removeStatusAfter;
    bool neverAnswer = false;
    bool busyForever = false;
    std::string text;  // the rule as written, for the log
};

struct RuleParse {
    std::optional<Rule> rule;
    std::string error;
};

// `text` with its control characters escaped (\x0D, \x00), for an error message.
std::string Printable(std::string_view text);

// One line of a scenario; a blank or comment line gives neither a rule nor an error.
RuleParse ParseRule(std::string_view line);
// The line that ParseRule reads back as the same rule.
std::string FormatRule(const Rule& rule);
// True when two rules do the same (their text aside).
bool SameRule(const Rule& a, const Rule& b);

struct ScenarioParse {
    std::vector<Rule> rules;
    int errorLine = 0;  // 1-based, when a line is malformed
    std::string error;
};
ScenarioParse ParseScenario(std::string_view text);

// True when `text` matches `pattern`, where '*' stands for any run and '?' for one character.
bool GlobMatch(std::string_view pattern, std::string_view text);

class Scenario {
public:
    Scenario() = default;
    explicit Scenario(std::vector<Rule> rules) : rules_(std::move(rules)) {}

    // Tried before every rule already there.
    void AddFirst(Rule rule) { rules_.insert(rules_.begin(), std::move(rule)); }
    void AddLast(Rule rule) { rules_.push_back(std::move(rule)); }
    std::size_t size() const { return rules_.size(); }  // used-up rules are gone

    // The rule for a command (its word, number and path, as far as it has them, and its whole
    // text), used up by one match; nothing when the command is to be carried out as usual.
    std::optional<Rule> Apply(std::string_view word, std::string_view number, std::string_view path,
                              std::string_view text = {});

private:
    std::vector<Rule> rules_;
};

}  // namespace morvane::hostsim
