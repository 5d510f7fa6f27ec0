// SPDX-License-Identifier: MIT
#include "morvane/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "morvane/command_table.h"
#include "morvane/leading_decimal.h"
#include "morvane/percent_text.h"
#include "morvane/text_fields.h"

namespace morvane::hostsim {

namespace {

// Reads a scenario, one rule per line, and picks the rule that answers a command. ParseScenario
// cuts the text into lines and ParseRule turns each into a Rule, key by key and then as a whole;
// the first refused line ends the reading with its number and reason, and no rules are kept. A
// Scenario holds two lists, first_ tried newest first and then rules_ in order. Apply counts a
// matching rule down in place, so its answer depends on the calls before it, while Missed and
// NeverUsed read the same entries without changing them.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Cuts the word off the front of `rest`, so repeated calls walk along the line. The blank behind
// the word stays in `rest` until the next trim, and a `rest` of blanks alone gives an empty word.
std::string_view NextWord(std::string_view& rest) {
    rest = TrimBlanks(rest);
    // The first blank or tab, found with memchr: an exact= word is as long as a command.
    std::size_t end = std::min(rest.find(' '), rest.size());
    // Only the part before the first blank is searched for a tab: in "a<tab>b c" the blank is at 3
    // and the tab at 1, so the word is "a".
    end = std::min(rest.substr(0, end).find('\t'), end);
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

std::optional<int> Number(std::string_view text, bool allowNegative) {
    const auto value = allowNegative ? StrictDecimal(text) : UnsignedDecimal(text);
    if (!value) {
        return std::nullopt;
    }
    return *value;
}

// The edit distance of two short words, for a suggestion.
std::size_t Distance(std::string_view a, std::string_view b) {
    // One row stands for the whole table: after round i, row[j] is the distance from the first i
    // characters of `a` to the first j of `b`. Row 0 is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The value up and to the left, saved because row[j - 1] is overwritten before row[j]
        // needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Case is ignored here though a MATCH is case-sensitive, so a word wrong only in case
            // has distance 0 and gets the right spelling suggested.
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A piece of a line in a refusal, escaped, and cut short when long: a line of a scenario may be
// 64 MiB, and its refusal must stay a line a user reads.
constexpr std::size_t kShownChars = 80;

std::string Shown(std::string_view text) {
    if (text.size() <= kShownChars) {
        return Printable(text);
    }
    // The cut comes before the escaping, so an escape is never split; the count is that of the
    // uncut text. A text of 100 characters shows its first 80, then "... (100 characters)".
    return Printable(text.substr(0, kShownChars)) + "... (" + std::to_string(text.size()) +
           " characters)";
}

// Why a MATCH word can never match a command the library sends, or nothing when it can: the
// command words are case-sensitive, and the CSV import has no word of its own.
std::string WhyNeverMatches(std::string_view match) {
    if (match == "*") {
        return {};
    }
    // A number needs exactly three digits, as commands are compared with it as text: "7" is not
    // taken as 007 but goes on to the search for a word.
    if (match.size() == 3 && UnsignedDecimal(match)) {
        const int number = *UnsignedDecimal(match);
        if (number >= 1 && number <= static_cast<int>(std::size(kCommandTable))) {
            return {};
        }
        return "no command has the number " + std::string(match) + " (001 to 00" +
               std::to_string(std::size(kCommandTable)) + "), so the rule never matches";
    }
    for (const CommandInfo& info : kCommandTable) {
        if (match == info.word) {
            return {};
        }
    }
    std::string why = "\"" + Shown(match) + "\" is no command word, so the rule never matches";
    if (match.size() > kShownChars) {
        return why;  // far from any word: no edit distance of a huge word is worth its time
    }
    const char* nearest = nullptr;
    std::size_t best = 3;  // suggest only a word within two edits
    for (const CommandInfo& info : kCommandTable) {
        const std::size_t distance = Distance(match, info.word);
        // Strictly less, so of two words equally near, the earlier in the table is suggested.
        if (distance < best) {
            best = distance;
            nearest = info.word;
        }
    }
    // Asked before the general suggestion, so that a near miss of this name leads to the number
    // that works and not to some similar word.
    if (Distance(match, "FileCSVImport") <= 2) {
        return why + " (the CSV import travels as FileAppend: match its number, 007)";
    }
    if (nearest != nullptr) {
        return why + "; did you mean \"" + nearest + "\"?";
    }
    return why + " (a command word such as Open, a three-digit number, or *)";
}

bool IsMsKey(std::string_view key) {
    return key == "delay-ms" || key == "linger-ms" || key == "remove-status-ms";
}

// Once this holds, the callers dereference a second reading of the same text without testing it
// again.
bool InRange(std::string_view value, int most) {
    const auto number = UnsignedDecimal(value);
    return number && *number <= most;
}

// The periods of busy-periods=A-B,C-D, or why they cannot be read.
std::string ReadBusyPeriods(std::string_view value, std::vector<BusyPeriod>& periods) {
    if (value.empty()) {
        return "busy-periods= takes periods FROM-UNTIL in ms, separated by commas";
    }
    // Each round takes one period off the front. On a refusal `periods` may already hold the
    // earlier ones; ParseRule then drops the whole rule.
    while (true) {
        const std::size_t comma = std::min(value.find(','), value.size());
        const std::string_view period = value.substr(0, comma);
        const std::size_t dash = period.find('-');
        const std::string_view from = period.substr(0, std::min(dash, period.size()));
        // Without a dash the end is empty text, kept apart from the npos case because npos + 1
        // would wrap to 0 and read the start again as the end.
        const std::string_view until =
            dash == std::string_view::npos ? std::string_view() : period.substr(dash + 1);
        if (!InRange(from, kMaxDelayMs) || !InRange(until, kMaxDelayMs)) {
            return "cannot read the busy period \"" + Shown(period) +
                   "\": a period is FROM-UNTIL, two whole numbers of ms from 0 to " +
                   std::to_string(kMaxDelayMs);
        }
        const BusyPeriod read{std::chrono::milliseconds(*UnsignedDecimal(from)),
                              std::chrono::milliseconds(*UnsignedDecimal(until))};
        // Equal ends are refused too: 100-100 would be a period of no length.
        if (read.until <= read.from) {
            return "the busy period \"" + Shown(period) + "\" ends before it begins";
        }
        // Periods must ascend with a gap between them: after 0-100, a period from 100 is refused
        // and one from 101 is taken.
        if (!periods.empty() && read.from <= periods.back().until) {
            return "the busy period \"" + Shown(period) +
                   "\" begins before the one before it has ended";
        }
        // Tested before the push, so exactly kMaxBusyPeriods fit and the next one is refused.
        if (periods.size() == kMaxBusyPeriods) {
            return "busy-periods= takes at most " + std::to_string(kMaxBusyPeriods) + " periods";
        }
        periods.push_back(read);
        if (comma == value.size()) {
            return {};
        }
        value.remove_prefix(comma + 1);
    }
}

// True when `rule`, tried first, takes every command that a later rule with its MATCH would
// match, for ever: an unlimited rule with no path= or exact=.
bool TakesEveryMatch(const Rule& rule) {
    return !rule.timesLeft && !rule.path && !rule.exact;
}

// The MATCH words and numbers whose unlimited rule takes every command of a rule with MATCH
// `match`: "*", the same MATCH, and for a number the word it travels under (FileAppend both 006
// and 007).
std::vector<std::string> CoveringMatches(const std::string& match) {
    std::vector<std::string> covering = {"*"};
    if (match == "*") {
        return covering;
    }
    covering.push_back(match);
    if (match.size() == 3 && UnsignedDecimal(match)) {
        // A MATCH that is no command's number is refused before this.
        const int number = *UnsignedDecimal(match);
        if (number >= 1 && static_cast<std::size_t>(number) <= std::size(kCommandTable)) {
            // The table is in number order, so number n is at n - 1. This goes one way only: an
            // unlimited FileAppend covers 007, but an unlimited 007 does not cover FileAppend,
            // which still has 006 to take.
            covering.emplace_back(kCommandTable[number - 1].word);
        }
    }
    return covering;
}

// Both forms are compared as text, so `number` has to come in the three-digit form a MATCH is
// written in.
bool MatchesCommand(const Rule& rule, std::string_view word, std::string_view number) {
    return rule.match == "*" || rule.match == word || rule.match == number;
}

// path= and exact= only narrow a rule: one that is absent passes, and those present must all hold
// along with the MATCH.
bool Matches(const Rule& rule, std::string_view word, std::string_view number,
             std::string_view path, std::string_view text) {
    return MatchesCommand(rule, word, number) && (!rule.path || GlobMatch(*rule.path, path)) &&
           (!rule.exact || *rule.exact == text);
}

// A rule without times= has no count and is never used up.
bool UsedUp(const Rule& rule) {
    return rule.timesLeft && *rule.timesLeft <= 0;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    // Read as unsigned, so bytes from 0x80 up are not taken for negative values below 0x20; they
    // pass through unchanged.
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // A mismatch after a star: go back to just behind the last star and let it take one
            // more character. For "*.csv" against "a.b.csv", the try at the first dot fails on
            // "b", and the star grows until the second dot fits.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars may be left, each matching nothing: "a*" fits "a", but
    // "a?" does not.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

namespace {

// Takes one KEY or KEY=VALUE of a rule into `rule`; `acted` says whether it is an action.
// Nothing when it is taken, else why not.
std::string TakeKey(std::string_view word, Rule& rule, bool& acted) {
    const auto equals = word.find('=');
    // Without an equals sign `equals` is npos, and the key is the whole word.
    const std::string_view key = word.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
    const bool hasValue = equals != std::string_view::npos;
    // execute changes nothing in the rule; it only counts as the action a rule must have. With a
    // value, as in "execute=1", it falls through to the refusal at the end.
    if (key == "execute" && !hasValue) {
        acted = true;
    } else if (key == "never-answer" && !hasValue) {
        rule.neverAnswer = acted = true;
    } else if (key == "busy-forever" && !hasValue) {
        rule.busyForever = acted = true;
    } else if (key == "path" && hasValue && !value.empty()) {
        // path=, exact= and times= say when a rule applies and not what it does, so they leave
        // `acted` alone: "Open times=2" is refused for having no action.
        rule.path = std::string(value);
    } else if (key == "exact" && hasValue && PercentDecode(value)) {
        // The value is percent-encoded because a word ends at the first blank, which the text of a
        // command may hold. The rule keeps it decoded, ready to compare.
        rule.exact = *PercentDecode(value);
    } else if (key == "times" && Number(value, false) && *Number(value, false) > 0) {
        rule.timesLeft = *Number(value, false);
    } else if (key == "result" && Number(value, true)) {
        rule.result = *Number(value, true);
        acted = true;
    } else if (IsMsKey(key) && InRange(value, kMaxDelayMs)) {
        const std::chrono::milliseconds ms(*Number(value, false));
        if (key == "delay-ms") {
            rule.delay = ms;
        } else if (key == "linger-ms") {
            rule.linger = ms;
        } else {
            rule.removeStatusAfter = ms;
        }
        acted = true;
    } else if (key == "busy-periods" && hasValue) {
        acted = true;
        return ReadBusyPeriods(value, rule.busyPeriods);
    } else if (key == "linger-looks" && InRange(value, kMaxLingerLooks)) {
        rule.lingerLooks = *Number(value, false);
        // Reached by these keys only when their value failed above, so the refusal can name the
        // range. This branch must stay below the ones that take them.
        acted = true;
    } else if (IsMsKey(key) || key == "linger-looks") {
        return "cannot read \"" + Shown(word) + "\": " + std::string(key) +
               " takes a whole number from 0 to " +
               std::to_string(key == "linger-looks" ? kMaxLingerLooks : kMaxDelayMs);
    } else {
        return "cannot read \"" + Shown(word) + "\"";
    }
    return {};
}

// Why a rule whose keys were each read cannot stand as a whole: nothing when it can.
std::string WhyTheRuleCannotStand(const Rule& rule, bool acted) {
    if (!acted) {
        return "the rule has no action";
    }
    // `delay` is no conflict here; it is only ruled out below, when busy periods are given as
    // well.
    if ((rule.result || rule.rawStatus) && (rule.neverAnswer || rule.busyForever)) {
        return "a rule that never answers cannot give a result";
    }
    if (rule.result && rule.rawStatus) {
        return "result= and raw-status= exclude each other";
    }
    if (!rule.busyPeriods.empty()) {
        // The periods are every time the busy file stands: nothing else may hold it.
        if (rule.lingerLooks > 0 || rule.linger.count() > 0 || rule.busyForever) {
            return "busy-periods= gives every time the busy file stands: linger-looks=, "
                   "linger-ms= and busy-forever cannot hold it besides";
        }
        if (rule.neverAnswer && rule.delay.count() > 0) {
            return "a rule that never answers holds its busy file over busy-periods= alone: "
                   "delay-ms= has nothing to time";
        }
    }
    if (rule.exact && rule.match != "*") {
        // The command word and number of the whole text must be the ones MATCH names.
        const std::string_view text = *rule.exact;
        const std::string_view word = text.substr(0, text.find(','));
        const std::size_t comma = text.find(',');
        // Three characters after the first comma: "FileAppend,007,x" gives the word FileAppend and
        // the number 007, so a MATCH of either stands and one of Open is refused.
        const std::string_view number =
            comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1, 3);
        if (rule.match != word && rule.match != number) {
            return "exact= names \"" + Shown(text) + "\", which MATCH \"" + rule.match +
                   "\" never matches";
        }
    }
    return {};
}

}  // namespace

// Has three outcomes: a blank or comment line gives neither rule nor error, a refused line gives
// only an error, and any other gives only a rule. The MATCH is judged before the keys, and the
// rule as a whole last, since its conflicts may come from keys in any order.
RuleParse ParseRule(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() == '#') {
        return {};
    }
    Rule rule;
    rule.text = std::string(line);
    std::string_view rest = line;
    rule.match = std::string(NextWord(rest));
    if (const std::string why = WhyNeverMatches(rule.match); !why.empty()) {
        return {std::nullopt, why};
    }
    bool acted = false;
    std::vector<std::string_view> seen;  // the keys so far (a rule has a few)
    while (!(rest = TrimBlanks(rest)).empty()) {
        // Tested before NextWord, which would cut the text at its first blank. So this key has to
        // come last: in "raw-status=a times=2" the status is "a times=2" and no count is set.
        if (rest.substr(0, 11) == "raw-status=") {
            // The rest of the line is the status text, blanks and all.
            rule.rawStatus = std::string(rest.substr(11));
            acted = true;
            break;
        }
        const std::string_view word = NextWord(rest);
        // Compared without the value, so "times=1 times=2" is caught as well as an exact repeat.
        const std::string_view key = word.substr(0, word.find('='));
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            // The last value would silently win.
            return {std::nullopt, "\"" + Shown(key) + "\" is given twice"};
        }
        seen.push_back(key);
        if (std::string why = TakeKey(word, rule, acted); !why.empty()) {
            return {std::nullopt, why};
        }
    }
    if (std::string why = WhyTheRuleCannotStand(rule, acted); !why.empty()) {
        return {std::nullopt, why};
    }
    return {rule, {}};
}

// Writes a line that ParseRule can read back, with the keys in a fixed order whatever order they
// were given in. Values equal to the absent state are left out: "Open delay-ms=0" becomes "Open
// execute".
std::string FormatRule(const Rule& rule) {
    std::string line = rule.match;
    if (rule.path) {
        line += " path=" + *rule.path;
    }
    if (rule.exact) {
        line += " exact=" + PercentEncode(*rule.exact);
    }
    if (rule.timesLeft) {
        line += " times=" + std::to_string(*rule.timesLeft);
    }
    const auto ms = [](const char* key, std::chrono::milliseconds value) {
        return std::string(" ") + key + "=" + std::to_string(value.count());
    };
    std::string actions;
    if (rule.neverAnswer) {
        actions += " never-answer";
    }
    if (rule.busyForever) {
        actions += " busy-forever";
    }
    if (rule.delay.count() > 0) {
        actions += ms("delay-ms", rule.delay);
    }
    if (rule.lingerLooks > 0) {
        actions += " linger-looks=" + std::to_string(rule.lingerLooks);
    }
    if (rule.linger.count() > 0) {
        actions += ms("linger-ms", rule.linger);
    }
    // Written even when it is 0, unlike the delays above: here 0 ms and no value at all are
    // different states.
    if (rule.removeStatusAfter) {
        actions += ms("remove-status-ms", *rule.removeStatusAfter);
    }
    if (!rule.busyPeriods.empty()) {
        actions += " busy-periods=";
        for (std::size_t i = 0; i < rule.busyPeriods.size(); ++i) {
            actions += (i == 0 ? "" : ",") + std::to_string(rule.busyPeriods[i].from.count()) +
                       "-" + std::to_string(rule.busyPeriods[i].until.count());
        }
    }
    if (rule.result) {
        actions += " result=" + std::to_string(*rule.result);
    }
    // Has to be the last key written, as the parser takes everything behind it for status text.
    if (rule.rawStatus) {
        actions += " raw-status=" + *rule.rawStatus;  // the rest of the line
    }
    // A line without an action would be refused when read back, so execute stands in for none.
    return line + (actions.empty() ? " execute" : actions);
}

// Leaves out the line number and the original text, so the same rule written differently or
// elsewhere is equal. The count compared is what is left: a rule partly used up differs from its
// fresh copy.
bool SameRule(const Rule& a, const Rule& b) {
    return a.match == b.match && a.path == b.path && a.exact == b.exact &&
           a.timesLeft == b.timesLeft && a.result == b.result && a.rawStatus == b.rawStatus &&
           a.delay == b.delay && a.lingerLooks == b.lingerLooks && a.linger == b.linger &&
           a.removeStatusAfter == b.removeStatusAfter && a.busyPeriods == b.busyPeriods &&
           a.neverAnswer == b.neverAnswer && a.busyForever == b.busyForever;
}

ScenarioParse ParseScenario(std::string_view text) {
    ScenarioParse parsed;
    const std::string_view header(kRecordingHeader);
    const std::string_view firstLine = header.substr(0, header.find('\n') + 1);
    // The first header line alone makes it a recording; `strict` needs the whole header unchanged.
    parsed.recording = text.substr(0, firstLine.size()) == firstLine;
    parsed.strict = parsed.recording && text.substr(0, header.size()) == header;
    if (parsed.recording && text.back() != '\n') {
        // Every line a recording holds ends in a line end: this one was cut in the middle of
        // its last line, whose rule may read as another.
        parsed.errorLine = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        parsed.error =
            "the recording ends in the middle of this line: it was cut short, and its last rule "
            "may not be what was recorded";
        parsed.recording = parsed.strict = false;
        return parsed;
    }
    // Clears what was read so far, so a caller never gets part of a scenario along with an error.
    // `recording` and `strict` keep their values.
    const auto refuse = [&](int line, std::string error) {
        parsed.errorLine = line;
        parsed.error = std::move(error);
        parsed.rules.clear();
        parsed.notes.clear();
        return parsed;
    };
    // The first rule of each MATCH that takes every later command it would: a rule is never
    // reached behind one, and finding it by its MATCH keeps the reading linear.
    std::unordered_map<std::string, std::size_t> takesAll;
    const int headerLines =
        parsed.recording ? static_cast<int>(std::count(header.begin(), header.end(), '\n')) : 0;
    int number = 0;
    std::string note;  // the comment lines since the last rule
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A line end closes a line and opens none: "Open execute\n" is one line, not two.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        RuleParse rule = ParseRule(line);
        if (!rule.error.empty()) {
            return refuse(number, rule.error);
        }
        if (!rule.rule) {
            const std::string_view trimmed = TrimBlanks(line);
            if (trimmed.empty()) {
                // A blank line parts a comment from the rule below it, and comments after the last
                // rule are dropped.
                note.clear();  // a comment is a rule's only when it stands right above it
            } else if (number > headerLines) {
                note.append(trimmed).push_back('\n');
            }
            continue;
        }
        std::optional<std::size_t> shadow;
        for (const std::string& match : CoveringMatches(rule.rule->match)) {
            if (const auto found = takesAll.find(match); found != takesAll.end()) {
                shadow = std::min(shadow.value_or(found->second), found->second);
            }
        }
        if (shadow) {
            const Rule& earlier = parsed.rules[*shadow];
            return refuse(number, "this rule is never reached: the rule on line " +
                                      std::to_string(earlier.line) + " (\"" + Shown(earlier.text) +
                                      "\") takes every command it would, without limit");
        }
        rule.rule->line = number;
        if (TakesEveryMatch(*rule.rule)) {
            // The size before the push is the index this rule is about to get, and its MATCH must
            // be read before the rule is moved away.
            takesAll.emplace(rule.rule->match, parsed.rules.size());
        }
        parsed.rules.push_back(std::move(*rule.rule));
        // Kept in step with `rules`: notes[i] belongs to rules[i], and is empty for a rule without
        // comments.
        parsed.notes.push_back(std::move(note));
        // A moved-from string has no promised content, so it is emptied before the next rule's
        // comments.
        note.clear();
    }
    return parsed;
}

Scenario::Scenario(std::vector<Rule> rules) {
    rules_.reserve(rules.size());
    for (Rule& rule : rules) {
        AddLast(std::move(rule));
    }
}

// Appended at the back, which Each walks in reverse, so the newest is tried first. live_ counts
// the rules with uses left, and has to be worked out before the rule is moved.
void Scenario::AddFirst(Rule rule) {
    live_ += UsedUp(rule) ? 0 : 1;
    first_.push_back({std::move(rule), false});
}

// firstLive_ stays right: if every earlier rule is used up, it comes to point at this new one.
void Scenario::AddLast(Rule rule) {
    live_ += UsedUp(rule) ? 0 : 1;
    rules_.push_back({std::move(rule), false});
}

// Visits the entries in the order they are tried, until `visit` returns true. `from` skips only
// the front of `rules`; `first` is always walked whole. The template serves const and non-const
// lists alike.
template <typename Entries, typename Visit>
bool Scenario::Each(Entries& first, Entries& rules, std::size_t from, Visit visit) {
    for (auto entry = first.rbegin(); entry != first.rend(); ++entry) {
        if (visit(*entry)) {
            return true;
        }
    }
    for (std::size_t i = from; i < rules.size(); ++i) {
        if (visit(rules[i])) {
            return true;
        }
    }
    return false;
}

std::optional<Rule> Scenario::Apply(std::string_view word, std::string_view number,
                                    std::string_view path, std::string_view text) {
    // Only an unbroken run of used-up rules at the front is skipped; one behind a live rule is
    // still visited and passed over. The index never goes back, since counts here only fall.
    while (firstLive_ < rules_.size() && UsedUp(rules_[firstLive_].rule)) {
        ++firstLive_;  // a replay in order uses its rules up from the front
    }
    Entry* taken = nullptr;
    Each(first_, rules_, firstLive_, [&](Entry& entry) {
        if (UsedUp(entry.rule) || !Matches(entry.rule, word, number, path, text)) {
            return false;
        }
        taken = &entry;
        return true;
    });
    if (taken == nullptr && allowRepeats_) {
        // Starts at 0 because the rules before firstLive_ are the used-up ones wanted now. Live
        // rules come first in any case: this runs only when none of them matched.
        Each(first_, rules_, 0, [&](Entry& entry) {
            if (!UsedUp(entry.rule) || !Matches(entry.rule, word, number, path, text)) {
                return false;
            }
            taken = &entry;
            return true;
        });
        if (taken != nullptr) {
            taken->used = true;
            return taken->rule;  // a repeat: it stays used up
        }
    }
    if (taken == nullptr) {
        return std::nullopt;
    }
    taken->used = true;
    if (taken->rule.timesLeft) {
        --*taken->rule.timesLeft;
        // live_ falls once per rule, at the step to zero: with times=2 the first use leaves it as
        // it is and the second lowers it.
        if (UsedUp(taken->rule)) {
            --live_;
        }
    }
    // A copy, with the count already lowered by this use.
    return taken->rule;
}

ScenarioMiss Scenario::Missed(std::string_view word, std::string_view number, std::string_view path,
                              std::string_view text) const {
    ScenarioMiss miss;
    const Entry* usedUp = nullptr;
    const Entry* sameWord = nullptr;
    const Entry* next = nullptr;
    // One pass finds three candidates, each the first of its kind, so the visitor never stops it
    // early: a used-up rule that fits in full, a live one for the same command whose path or text
    // differs, and the first live one.
    Each(first_, rules_, 0, [&](const Entry& entry) {
        if (UsedUp(entry.rule)) {
            if (usedUp == nullptr && Matches(entry.rule, word, number, path, text)) {
                usedUp = &entry;
            }
            return false;
        }
        if (next == nullptr) {
            next = &entry;
        }
        if (sameWord == nullptr && MatchesCommand(entry.rule, word, number)) {
            sameWord = &entry;
        }
        return false;
    });
    // The used-up rule explains a miss best and the next live rule least. With none of the three,
    // `nearest` stays unset.
    const Entry* nearest = usedUp != nullptr ? usedUp : sameWord != nullptr ? sameWord : next;
    miss.usedUp = usedUp != nullptr;
    if (nearest != nullptr) {
        miss.nearest = nearest->rule;
    }
    return miss;
}

std::vector<Rule> Scenario::NeverUsed() const {
    std::vector<Rule> unused;
    Each(first_, rules_, 0, [&](const Entry& entry) {
        // The flag is needed because an unlimited rule has no count that would show its use.
        if (!entry.used) {
            unused.push_back(entry.rule);
        }
        return false;
    });
    return unused;
}

}  // namespace morvane::hostsim
