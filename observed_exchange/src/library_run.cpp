// SPDX-License-Identifier: MIT
#include "morvane/library_run.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/constants.h"

namespace morvane {

namespace {

constexpr const char* kDirectory = "watched/";
constexpr long long kNever = std::numeric_limits<long long>::max() / 4;
// How much later than a change the watch may see it: it wakes on the change (or looks every
// few milliseconds), and a loaded machine runs it late.
constexpr long long kWatchSeesLateMs = 25;

// From when a look finds a file's moment: from when the watch saw it, and a removal of the
// status or the command only after a look at that very time, for the library's own removals
// follow its read, so that none of its looks saw them. (A change the watch saw late is one a
// late look of the library would see: the looks' lateness covers the watch's.)
long long SeenFromMs(ExchangeFile file, const FileMoment& m) {
    const bool removal = m.state == FileState::Absent &&
                         (file == ExchangeFile::Status || file == ExchangeFile::Command);
    return removal ? m.ms + 1 : m.ms;
}

// The first of a file's moments that a look at `ms` does not find yet.
std::size_t FirstNotYet(ExchangeFile file, const std::vector<FileMoment>& moments, long long ms) {
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(moments.begin(), moments.end(), ms - 1,
                         [](long long at, const FileMoment& m) { return at < m.ms; }) -
        moments.begin());
    while (i < moments.size() && SeenFromMs(file, moments[i]) <= ms) {
        ++i;
    }
    return i;
}

// The file as a look at `ms` finds it (nothing: absent).
const FileMoment* FoundAt(const ExchangeHistory& history, ExchangeFile file, long long ms) {
    const std::vector<FileMoment>& moments = history.Moments(file);
    const std::size_t i = FirstNotYet(file, moments, ms);
    return i == 0 ? nullptr : &moments[i - 1];
}

// The first time after `ms` at which a look finds any file otherwise, if one is known.
std::optional<long long> NextChangeAfter(const ExchangeHistory& history, long long ms) {
    std::optional<long long> next;
    for (int f = 0; f < 4; ++f) {
        const ExchangeFile file = static_cast<ExchangeFile>(f);
        const std::vector<FileMoment>& moments = history.Moments(file);
        const std::size_t i = FirstNotYet(file, moments, ms);
        if (i < moments.size() && (!next || SeenFromMs(file, moments[i]) < *next)) {
            next = SeenFromMs(file, moments[i]);
        }
    }
    return next;
}

ExchangeFile FileOf(const std::string& path) {
    const std::string name = path.substr(std::strlen(kDirectory));
    if (name == kBusyFileName) {
        return ExchangeFile::Busy;
    }
    if (name == kStatusFileName) {
        return ExchangeFile::Status;
    }
    return name == kReplyFileName ? ExchangeFile::Reply : ExchangeFile::Command;
}

FileState StateOf(const FileView& view) {
    if (!view.present) {
        return FileState::Absent;
    }
    return view.regular ? FileState::Readable : FileState::Special;
}

// The file view the engine runs on: each file as one look may have found it.
struct MomentView {
    const FileMoment* files[4] = {};  // by ExchangeFile; nothing: absent
    bool written = false;             // the command is out: a look has begun
    LibraryLook look{};
    std::optional<std::string> lineRead{};
};

MomentView& Of(void* self) {
    return *static_cast<MomentView*>(self);
}

ExchangeFiles ViewFiles(MomentView& view) {
    ExchangeFiles files;
    files.self = &view;
    files.probe = [](void* self, const std::string& path) noexcept {
        MomentView& v = Of(self);
        if (!v.written) {
            // The command was written, so whoever wrote it found no busy file first.
            return FileState::Absent;
        }
        const ExchangeFile file = FileOf(path);
        const FileMoment* moment = v.files[static_cast<int>(file)];
        const FileState state = moment != nullptr ? moment->state : FileState::Absent;
        if (file == ExchangeFile::Busy) {
            v.look.busy = state != FileState::Absent;
        } else if (file == ExchangeFile::Status) {
            v.look.status = state == FileState::Readable;
        }
        return state;
    };
    files.remove = [](void*, const std::string&) noexcept { return true; };
    files.writeWhole = [](void* self, const std::string&, const char*) noexcept {
        Of(self).written = true;
        return true;
    };
    files.readFirstLine = [](void* self, const std::string& path, char* line,
                             std::size_t size) noexcept {
        MomentView& v = Of(self);
        const FileMoment* moment = v.files[static_cast<int>(FileOf(path))];
        if (moment == nullptr || moment->state != FileState::Readable) {
            return -1;
        }
        const int length = CopyFirstLine(moment->head, line, size);
        try {
            v.lineRead = std::string(line, static_cast<std::size_t>(std::max(length, 0)));
        } catch (...) {
            return -1;
        }
        return length;
    };
    return files;
}

const char* const kOrdinals[] = {"first", "second",  "third",  "fourth", "fifth",
                                 "sixth", "seventh", "eighth", "ninth",  "tenth"};

std::string Ordinal(int n) {
    if (n >= 1 && n <= 10) {
        return kOrdinals[n - 1];
    }
    const int lastTwo = n % 100;
    const char* suffix = lastTwo >= 11 && lastTwo <= 13 ? "th"
                         : n % 10 == 1                  ? "st"
                         : n % 10 == 2                  ? "nd"
                         : n % 10 == 3                  ? "rd"
                                                        : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

// The readings' own values, named outside any anonymous namespace for the class that holds them.
namespace readings {

// The looks of one reading, shared between the readings that branched from it.
struct PathLook {
    LibraryLook look;  // the first of a run of looks that saw the same
    long long lastMs = 0;
    long long count = 1;
    // Mutable only so that a long path is let go one look at a time, not by a recursion as
    // deep as the path is long.
    mutable std::shared_ptr<const PathLook> before;

    ~PathLook() {
        std::shared_ptr<const PathLook> next = std::move(before);
        while (next && next.use_count() == 1) {
            std::shared_ptr<const PathLook> after = std::move(next->before);
            next = std::move(after);
        }
    }
    PathLook(LibraryLook look_, long long lastMs_, long long count_,
             std::shared_ptr<const PathLook> before_)
        : look(look_), lastMs(lastMs_), count(count_), before(std::move(before_)) {}
    PathLook(const PathLook&) = delete;
    PathLook& operator=(const PathLook&) = delete;
};
using LookPath = std::shared_ptr<const PathLook>;

// `path` and one more look: a run of looks that saw the same is kept as one, so that a reading
// of an exchange held for a day stays small.
LookPath Extended(const LookPath& path, const LibraryLook& look) {
    if (path != nullptr && path->look.status == look.status && path->look.busy == look.busy) {
        return std::make_shared<const PathLook>(path->look, look.atMs, path->count + 1,
                                                path->before);
    }
    return std::make_shared<const PathLook>(look, look.atMs, 1, path);
}

std::vector<LibraryLook> LooksOf(const LookPath& path) {
    std::vector<LibraryLook> looks;
    for (const PathLook* p = path.get(); p != nullptr; p = p->before.get()) {
        // A run's looks between its first and its last, evenly.
        for (long long i = p->count - 1; i >= 0; --i) {
            LibraryLook look = p->look;
            if (p->count > 1) {
                look.atMs += (p->lastMs - p->look.atMs) * i / (p->count - 1);
            }
            looks.push_back(look);
        }
    }
    std::reverse(looks.begin(), looks.end());
    return looks;
}

// A reading that has made `looks` looks, the last at `lastMs`, and may make another.
struct Node {
    ExchangeRun run;
    int looks = 0;
    long long lastMs = 0;
    LookPath path;
    bool nominal = false;  // the looks at their due times exactly
    // The last time its next look was tried at: after it, only a change of a file makes a
    // look see something else.
    std::optional<long long> triedMs{};
    // When it is next tried, as far as the history is known; kNever till a file changes again.
    std::optional<long long> nextTryMs{};
};

// A reading that ended: its last look anywhere from `fromMs` to `toMs`, as far as the
// watch's history tells one moment from another.
struct Outcome {
    ExchangeRun run;
    long long fromMs = 0;
    long long toMs = 0;
    std::optional<std::string> lineRead;
    LookPath path;
    // What the library removes after its read stood then: the watch must see it go.
    bool leavesRemoval = false;
    bool commandStood = false, statusStood = false;
    bool nominal = false;
};

}  // namespace readings

using readings::LookPath;
using readings::LooksOf;
using readings::Node;
using readings::Outcome;
using readings::PathLook;

struct LibraryReadings::State {
    long long commandMs;
    long long writtenSinceMs;
    LookTiming timing;
    std::vector<Node> open;
    std::vector<Outcome> outcomes;
    std::vector<std::size_t> reads;  // those of `outcomes` whose removal the watch must see
    // The readings already made, by their looks and state: one that comes to the same later
    // has no more to tell.
    std::map<std::tuple<int, int, int>, long long> made;
    LibraryRun run;  // once concluded
    bool concluded = false;
    LookPath nominalPath;  // the looks at their due times, as far as they have come

    long long DueMs(int look) const { return commandMs + look * kPollInterval.count(); }
    long long LatestMs(int look) const {
        return DueMs(look) + std::min<long long>(look * timing.latePerLookMs, timing.lateMostMs);
    }
    long long Latest(const Node& node, const Known& known) const;
    // Tries each open reading's next looks, as far as the history is known.
    void TryLooks(const ExchangeHistory& history, const Known& known);
    // Lets go the readings that can look no more, and what only they could come back to.
    void LetGoTheOver(const ExchangeHistory& history, const Known& known);
    // The outcomes that fit what was seen, once they are known; false while they are not.
    bool Settle(const ExchangeHistory& history, const Known& known,
                std::vector<const Outcome*>& consistent);
    // The run told from the outcomes that fit.
    void Conclude(const ExchangeHistory& history, const std::vector<const Outcome*>& consistent);

    // The next time at which `node`'s next look would see something new, if one is known.
    long long NextTryMs(const Node& node, const ExchangeHistory& history) const {
        const long long due = DueMs(node.looks + 1);
        if (node.nominal) {
            return node.triedMs ? kNever : due;
        }
        if (node.triedMs) {
            return NextChangeAfter(history, *node.triedMs).value_or(kNever);
        }
        const long long earliestDue =
            writtenSinceMs + (node.looks + 1) * kPollInterval.count() - timing.earlyMs;
        return std::max(std::min(due - timing.earlyMs, earliestDue),
                        node.lastMs + kPollInterval.count() - timing.earlyMs);
    }
};

namespace {

long long SpanEnd(const Outcome& outcome, const ExchangeHistory& history) {
    return std::min(outcome.toMs, NextChangeAfter(history, outcome.fromMs).value_or(kNever) - 1);
}

// The first removal of `file` after `ms` that the watch saw, and its last look that still saw
// the file there.
struct Removal {
    long long ms = 0;
    std::optional<long long> lastSeenMs;
};

std::optional<Removal> RemovalAfter(const ExchangeHistory& history, ExchangeFile file,
                                    long long ms) {
    const std::vector<FileMoment>& moments = history.Moments(file);
    const auto from = std::lower_bound(moments.begin(), moments.end(), ms,
                                       [](const FileMoment& m, long long at) { return m.ms < at; });
    for (std::size_t i = std::max<std::size_t>(1, static_cast<std::size_t>(from - moments.begin()));
         i < moments.size(); ++i) {
        if (moments[i].state == FileState::Absent && moments[i - 1].state != FileState::Absent) {
            return Removal{moments[i].ms, moments[i - 1].lastSeenMs};
        }
    }
    return std::nullopt;
}

// When the watch saw the removals that followed an outcome's read: the status and the command,
// whichever stood at it, each seen going soon after the read, and the two together, as the
// library removes them, one right after the other. Nothing when they were not seen (yet), or
// not so.
std::optional<long long> RemovalSeen(const Outcome& outcome, const ExchangeHistory& history,
                                     const LookTiming& timing, long long watchLateMs) {
    std::optional<Removal> status, command;
    if (outcome.statusStood) {
        status = RemovalAfter(history, ExchangeFile::Status, outcome.fromMs);
        if (!status) {
            return std::nullopt;
        }
    }
    if (outcome.commandStood) {
        command = RemovalAfter(history, ExchangeFile::Command, outcome.fromMs);
        if (!command) {
            return std::nullopt;
        }
    }
    const long long spanEnd = SpanEnd(outcome, history);
    for (const std::optional<Removal>& r : {status, command}) {
        if (r && r->ms - timing.removalSeenMs > spanEnd) {
            return std::nullopt;
        }
    }
    if (status && command) {
        // The watch looks at the command before the status: a look that found the command still
        // there after one that found the status gone, or a command gone long after the status,
        // was another's removal.
        const bool together = command->ms >= status->ms &&
                              command->ms - status->ms <= watchLateMs &&
                              (!command->lastSeenMs || *command->lastSeenMs <= status->ms);
        if (!together) {
            return std::nullopt;
        }
        return status->ms;
    }
    if (status) {
        return status->ms;
    }
    if (command) {
        return command->ms;
    }
    return std::nullopt;
}

LibraryEnding EndingOf(const ExchangeRun& run) {
    if (run.read) {
        return LibraryEnding::Read;
    }
    return run.result == QOR_MORVANE_COMMAND_BUSY ? LibraryEnding::BusyStayed
                                                  : LibraryEnding::NoStatus;
}

const char* FileWord(ExchangeFile file) {
    return file == ExchangeFile::Busy ? "busy file" : "status";
}

// Why two readings give two results: the first look at which they saw different things, and
// the change of the file between their times.
std::string WhyTheyDiffer(const Outcome& a, const Outcome& b, const ExchangeHistory& history,
                          long long commandMs) {
    const std::vector<LibraryLook> first = LooksOf(a.path);
    const std::vector<LibraryLook> second = LooksOf(b.path);
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
        const LibraryLook& x = first[i];
        const LibraryLook& y = second[i];
        const bool statusDiffers = x.status != y.status;
        const bool busyDiffers = x.busy != y.busy;
        const bool lastLook = i + 1 == first.size() || i + 1 == second.size();
        if (!statusDiffers && !busyDiffers && !lastLook) {
            continue;
        }
        const ExchangeFile file =
            statusDiffers || (!busyDiffers && lastLook) ? ExchangeFile::Status : ExchangeFile::Busy;
        const long long from = std::min(x.atMs, y.atMs);
        const long long to = std::max(x.atMs, y.atMs);
        const long long due = commandMs + static_cast<long long>(i + 1) * kPollInterval.count();
        for (const FileMoment& m : history.Moments(file)) {
            if (m.ms <= from || m.ms > to) {
                continue;
            }
            const FileMoment* before = history.At(file, m.ms - 1);
            const bool was = before != nullptr && before->state != FileState::Absent;
            const bool is = m.state != FileState::Absent;
            const std::string change = was && is ? "was rewritten" : is ? "came" : "went";
            const long long off = m.ms - due;
            return "the " + std::string(FileWord(file)) + " " + change + " " +
                   std::to_string(off < 0 ? -off : off) + " ms " + (off < 0 ? "before" : "after") +
                   " the library's " + Ordinal(static_cast<int>(i + 1)) +
                   " look was due, and its looks may run late";
        }
        if (statusDiffers || busyDiffers) {
            break;
        }
    }
    return "the library's looks may run late, and what was seen allows both";
}

}  // namespace

LibraryReadings::LibraryReadings(long long commandMs, LookTiming timing,
                                 std::optional<long long> writtenSinceMs)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.commandMs = commandMs;
    s.writtenSinceMs = std::min(writtenSinceMs.value_or(commandMs), commandMs);
    s.timing = timing;
    // Everything before the first look: whoever wrote the command found no busy file first.
    MomentView view;
    const ExchangeContext context = ShippedContext(kDirectory, ViewFiles(view), {});
    const ExchangeRun begun = BeginExchange(context, "watched");
    for (const bool nominal : {true, false}) {
        // Off its due times, the first look may come as early as the write may have.
        s.open.push_back(Node{begun, 0, nominal ? commandMs : s.writtenSinceMs, nullptr, nominal});
    }
    s.run.endMs = commandMs;
}

LibraryReadings::~LibraryReadings() = default;

// How far a history is known when the readings are extended over it.
struct LibraryReadings::Known {
    long long untilMs;
    bool callEnded;  // the call has returned by then: no look comes after it
};

// The latest `node`'s next look may come, as far as the history is known.
long long LibraryReadings::State::Latest(const Node& node, const Known& known) const {
    const long long most = LatestMs(node.looks + 1);
    return known.callEnded ? std::min(most, known.untilMs) : most;
}

void LibraryReadings::State::TryLooks(const ExchangeHistory& history, const Known& known) {
    // One context for every look tried: its view is set anew for each.
    MomentView view;
    const ExchangeContext context = ShippedContext(kDirectory, ViewFiles(view), {});
    // A reading that waited for a file to change again may now have one to try.
    for (Node& node : open) {
        if (node.nextTryMs == kNever) {
            node.nextTryMs.reset();
        }
    }
    for (;;) {
        // The open reading whose next try comes first: its children's tries come later still,
        // so the first reading to reach a state is the earliest, which leaves the most room.
        // A reading with no try left within its window is over, once every change up to its
        // last possible look is known: let it go now, so that the readings looked through stay
        // the few whose windows are open, however long the history.
        const auto over = [&](Node& node) {
            if (!node.nextTryMs) {
                node.nextTryMs = NextTryMs(node, history);
            }
            const long long most = Latest(node, known);
            return *node.nextTryMs > most && (known.callEnded || known.untilMs >= most);
        };
        open.erase(std::remove_if(open.begin(), open.end(), over), open.end());
        std::size_t next = open.size();
        long long at = kNever;
        for (std::size_t i = 0; i < open.size(); ++i) {
            const long long tryMs = *open[i].nextTryMs;
            if (tryMs <= known.untilMs && tryMs <= Latest(open[i], known) && tryMs < at) {
                next = i;
                at = tryMs;
            }
        }
        if (next == open.size()) {
            break;
        }
        open[next].triedMs = at;
        open[next].nextTryMs = NextTryMs(open[next], history);
        const Node node = open[next];
        const FileMoment* b = FoundAt(history, ExchangeFile::Busy, at);
        const FileMoment* st = FoundAt(history, ExchangeFile::Status, at);
        view = MomentView{};
        view.written = true;
        view.files[static_cast<int>(ExchangeFile::Busy)] = b;
        view.files[static_cast<int>(ExchangeFile::Status)] = st;
        ExchangeRun tried = node.run;
        Look(context, tried);
        view.look.atMs = at;
        LookPath path = Extended(node.path, view.look);
        if (node.nominal) {
            nominalPath = path;
        }
        if (tried.done()) {
            Outcome outcome{tried, at, node.nominal ? at : Latest(node, known), view.lineRead,
                            path};
            const auto stands = [](const FileMoment* m) {
                return m != nullptr && m->state != FileState::Absent;
            };
            outcome.commandStood = stands(FoundAt(history, ExchangeFile::Command, at));
            outcome.statusStood = stands(st);
            outcome.leavesRemoval = outcome.commandStood || outcome.statusStood || stands(b);
            outcome.nominal = node.nominal;
            if (outcome.run.read && outcome.leavesRemoval) {
                reads.push_back(outcomes.size());
            }
            outcomes.push_back(std::move(outcome));
            continue;
        }
        const auto key = std::make_tuple(node.looks + 1, static_cast<int>(tried.stage),
                                         node.nominal ? -1 - tried.looks : tried.looks);
        if (made.emplace(key, at).second) {
            open.push_back(Node{tried, node.looks + 1, at, std::move(path), node.nominal});
        }
    }
}

void LibraryReadings::State::LetGoTheOver(const ExchangeHistory& history, const Known& known) {
    // A reading with no try left within its window is over: once every change up to its last
    // possible look is known.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](const Node& node) {
                                  const long long most = Latest(node, known);
                                  if (node.nominal) {
                                      return node.triedMs.has_value() ||
                                             DueMs(node.looks + 1) > most;
                                  }
                                  if (!known.callEnded && known.untilMs < most) {
                                      return false;  // a file may yet change within its window
                                  }
                                  const long long nextTry =
                                      node.nextTryMs ? *node.nextTryMs : NextTryMs(node, history);
                                  return nextTry > most;
                              }),
               open.end());

    // The readings made at looks no open reading can come back to have no more to tell.
    if (!open.empty()) {
        int fewest = open.front().looks;
        for (const Node& node : open) {
            fewest = std::min(fewest, node.looks);
        }
        made.erase(made.begin(), made.lower_bound(std::make_tuple(fewest + 1, -1, INT_MIN)));
    }
}

bool LibraryReadings::State::Settle(const ExchangeHistory& history, const Known& known,
                                    std::vector<const Outcome*>& consistent) {
    // The first removal that a read explains was the library's own: the readings that do not
    // end there did not happen.
    std::optional<long long> firstRemoval;
    for (const std::size_t read : reads) {
        const Outcome& o = outcomes[read];
        const std::optional<long long> seen = RemovalSeen(o, history, timing, kWatchSeesLateMs);
        if (seen && *seen <= known.untilMs && (!firstRemoval || *seen < *firstRemoval)) {
            firstRemoval = seen;
        }
    }
    if (firstRemoval) {
        for (const std::size_t read : reads) {
            const Outcome& o = outcomes[read];
            if (RemovalSeen(o, history, timing, kWatchSeesLateMs) == firstRemoval) {
                consistent.push_back(&o);
            }
        }
        run.endMs = *firstRemoval;
        return true;
    }
    const bool readingsOver =
        known.callEnded ||
        std::none_of(open.begin(), open.end(), [](const Node& node) { return !node.nominal; });
    if (!readingsOver) {
        return false;
    }
    for (const Outcome& o : outcomes) {
        if (!o.leavesRemoval || !o.run.read) {
            consistent.push_back(&o);
            continue;
        }
        // A read whose removal the watch never saw did not happen, once the watch would have.
        if (!known.callEnded && known.untilMs < SpanEnd(o, history) + timing.removalSeenMs) {
            consistent.clear();
            return false;
        }
    }
    if (consistent.empty()) {
        // Nothing seen fits a reading: the evidence is not to be trusted; tell them all.
        for (const Outcome& o : outcomes) {
            consistent.push_back(&o);
        }
    }
    return !consistent.empty();
}

void LibraryReadings::State::Conclude(const ExchangeHistory& history,
                                      const std::vector<const Outcome*>& consistent) {
    // The looks at their due times first, where they fit what was seen; else the earliest.
    const Outcome* shown = nullptr;
    for (const Outcome* o : consistent) {
        if (o->nominal) {
            shown = o;
        }
    }
    if (shown == nullptr) {
        shown = *std::min_element(
            consistent.begin(), consistent.end(),
            [](const Outcome* a, const Outcome* b) { return a->fromMs < b->fromMs; });
    }
    LibraryRun& out = run;
    out.result = shown->run.result;
    out.ending = EndingOf(shown->run);
    out.looks = LooksOf(shown->path);
    out.lineRead = shown->run.read ? shown->lineRead : std::nullopt;
    // Its last look, where the looks at their due times fit; else as late as the removal that
    // followed it allows.
    if (shown->nominal || !(shown->run.read && shown->leavesRemoval) ||
        out.endMs <= shown->fromMs) {
        out.endMs = shown->fromMs;
    } else {
        out.endMs = std::min(out.endMs, SpanEnd(*shown, history));
        out.looks.back().atMs = out.endMs;
    }
    out.possibleResults = {out.result};
    const Outcome* other = nullptr;
    for (const Outcome* o : consistent) {
        if (std::find(out.possibleResults.begin(), out.possibleResults.end(), o->run.result) ==
            out.possibleResults.end()) {
            out.possibleResults.push_back(o->run.result);
            other = other != nullptr ? other : o;
        }
    }
    if (other != nullptr) {
        out.uncertainty = WhyTheyDiffer(*shown, *other, history, commandMs);
    }
    concluded = true;
    open.clear();
}

void LibraryReadings::Extend(const ExchangeHistory& history, long long knownUntilMs,
                             bool callEnded) {
    State& s = *state_;
    if (s.concluded) {
        return;
    }
    const Known known{knownUntilMs, callEnded};
    s.TryLooks(history, known);
    s.LetGoTheOver(history, known);
    std::vector<const Outcome*> consistent;
    if (s.Settle(history, known, consistent)) {
        s.Conclude(history, consistent);
    }
    // Else Run tells it as far as the looks at their due times have come.
}

LibraryRun LibraryReadings::Run() const {
    const State& s = *state_;
    if (s.concluded) {
        return s.run;
    }
    LibraryRun run;
    run.ending = LibraryEnding::Unfinished;
    run.looks = LooksOf(s.nominalPath);
    run.endMs = run.looks.empty() ? s.commandMs : run.looks.back().atMs;
    run.result = QOR_MORVANE_FILE_READ_ERROR;
    return run;
}

bool LibraryReadings::Concluded() const {
    return state_->concluded;
}

void ExchangeHistory::Set(ExchangeFile file, long long ms, FileState state, std::string head) {
    std::vector<FileMoment>& moments = files[static_cast<int>(file)];
    if (!moments.empty() && moments.back().state == state && moments.back().head == head) {
        return;
    }
    if (!moments.empty() && moments.back().ms == ms) {
        moments.back() = {ms, state, std::move(head)};
        return;
    }
    moments.push_back({ms, state, std::move(head)});
}

void ExchangeHistory::Add(long long ms, const Snapshot& snapshot) {
    const FileView* views[] = {&snapshot.command, &snapshot.busy, &snapshot.status,
                               &snapshot.reply};
    for (int file = 0; file < 4; ++file) {
        const FileView& view = *views[file];
        Set(static_cast<ExchangeFile>(file), ms, StateOf(view),
            view.present && view.regular ? view.head : std::string());
        files[file].back().lastSeenMs = ms;
    }
}

const FileMoment* ExchangeHistory::At(ExchangeFile file, long long ms) const {
    const std::vector<FileMoment>& moments = Moments(file);
    const auto after =
        std::upper_bound(moments.begin(), moments.end(), ms,
                         [](long long at, const FileMoment& moment) { return at < moment.ms; });
    return after == moments.begin() ? nullptr : &*(after - 1);
}

LibraryRun RunLibrary(const ExchangeHistory& history, long long horizonMs, LookTiming timing) {
    LibraryReadings readings(history.commandMs, timing);
    readings.Extend(history, horizonMs, false);
    return readings.Run();
}

}  // namespace morvane
