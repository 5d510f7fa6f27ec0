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
//   busy-periods=A-B[,C-D...]  hold the busy file over each period, in ms after the command,
//                    and at no other time (the status still comes at delay-ms)
//   busy-forever     take the busy file and never answer
// Rules are tried in order; the first that matches and has matches left is applied.
//
// A recording (what morvanectl record writes) begins with kRecordingHeader and ends every line
// with a line end; one whose last line has none was cut short, and is refused whole. The
// header's second line says that its replay is strict: a command that no rule takes is an
// error, not the host model's to answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::hostsim {

// The largest values the rules take, and the largest scenario file read: a recording of a day
// of calls (200,000 exchanges of long paths) with room to spare, and no more, since every rule
// is held in memory.
inline constexpr int kMaxDelayMs = 86400000;  // a day
inline constexpr int kMaxLingerLooks = 100000;
// The periods one rule's busy file stands over: a host that takes and drops it a thousand times
// in one exchange is recorded with the rest in one period.
inline constexpr std::size_t kMaxBusyPeriods = 1000;
inline constexpr std::size_t kMaxScenarioBytes = std::size_t{64} << 20;

// The opening comment of a recording; its first line tells a recording from a hand-written
// scenario, its second that the recording is replayed strictly (a recording written before
// strict replays were made has another second line, and is replayed as it always was).
inline constexpr const char* kRecordingHeader =
    "# Recorded by morvanectl record: one rule per exchange, in order, each used once.\n"
    "# Replay: morvane-hostsim --scenario THIS_FILE, strictly: a call it holds no rule for "
    "fails (--lenient lets the host model answer it).\n";

// A time the busy file stands, in ms after the command was read: from, until.
struct BusyPeriod {
    std::chrono::milliseconds from{0}, until{0};
    bool operator==(const BusyPeriod& o) const { return from == o.from && until == o.until; }
};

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
    // When given, the only times the busy file stands, in order, none touching the next.
    std::vector<BusyPeriod> busyPeriods;
    bool neverAnswer = false;
    bool busyForever = false;
    std::string text;  // the rule as written, for the log
    int line = 0;      // its line in the scenario file; 0 for one given otherwise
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
// True when two rules do the same (their text and line aside).
bool SameRule(const Rule& a, const Rule& b);

struct ScenarioParse {
    std::vector<Rule> rules;  // each with its line
    // Each rule's comment: the comment lines right above it (the header's aside), each with its
    // line end; "" for none. As many as the rules.
    std::vector<std::string> notes;
    bool recording = false;  // it begins with the first line of kRecordingHeader
    bool strict = false;     // its header says that it is replayed strictly
    int errorLine = 0;       // 1-based, when a line is malformed
    std::string error;
};
// Reads a scenario in time linear in its size.
ScenarioParse ParseScenario(std::string_view text);

// True when `text` matches `pattern`, where '*' stands for any run and '?' for one character.
bool GlobMatch(std::string_view pattern, std::string_view text);

// Why no rule took a command: the rule it would have taken had that one had matches left, else
// the nearest one (the next rule for its command word, else the next rule of all).
struct ScenarioMiss {
    bool usedUp = false;          // `nearest` matches the command, but its times= are used up
    std::optional<Rule> nearest;  // nothing when the scenario holds no rule
};

class Scenario {
public:
    Scenario() = default;
    explicit Scenario(std::vector<Rule> rules);

    // Tried before every rule already there.
    void AddFirst(Rule rule);
    void AddLast(Rule rule);
    std::size_t size() const { return live_; }  // used-up rules no longer count
    // A command that only used-up rules match takes the first of them again.
    void AllowRepeats(bool allow) { allowRepeats_ = allow; }

    // The rule for a command (its word, number and path, as far as it has them, and its whole
    // text), used up by one match; nothing when the command is to be carried out as usual. A
    // replay in order finds each rule at once, however many there are.
    std::optional<Rule> Apply(std::string_view word, std::string_view number, std::string_view path,
                              std::string_view text = {});
    // Why Apply found no rule for the command.
    ScenarioMiss Missed(std::string_view word, std::string_view number, std::string_view path,
                        std::string_view text = {}) const;
    // The rules no command has used yet, in the order they are tried.
    std::vector<Rule> NeverUsed() const;

private:
    struct Entry {
        Rule rule;
        bool used = false;
    };
    // Calls `visit` on each entry in the order the rules are tried, until it returns true.
    template <typename Entries, typename Visit>
    static bool Each(Entries& first, Entries& rules, std::size_t from, Visit visit);

    std::vector<Entry> first_;   // added first, the latest at the back
    std::vector<Entry> rules_;   // the rest, in order
    std::size_t firstLive_ = 0;  // rules_ before it are all used up
    std::size_t live_ = 0;
    bool allowRepeats_ = false;
};

}  // namespace morvane::hostsim
