// morvanectl check-host: the host's side of the exchange judged against its contract, rule by
// rule, from the exchanges the checker sent and what it watched of each. Pure logic: the
// exchanges are run by check_host_run.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morvane/exchange_observer.h"

namespace morvane::cli {

struct HostRule {
    const char* name;    // fixed: the --rule name and the JUnit test case
    const char* judges;  // what it checks
};

inline constexpr HostRule kHostRules[] = {
    {"answers-in-time", "busy or status file within ten looks (2 s) of the command file"},
    {"busy-while-working", "a busy file once shown stays until the status file is readable"},
    {"busy-dropped-in-time", "the busy file is gone within ten looks (2 s) of the status"},
    {"status-format", "the status's first line begins with a signed decimal integer"},
    {"leaves-removal", "the host removes neither the command nor the status file"},
    {"open-close-results", "Open and Close answer 0 or a named code from -1 to -7"},
    {"version-packing", "GetSWVersion answers 0 or more with bits 24 to 31 clear"},
    {"file-command-results",
     "load, save, append, CSV import and XML export answer 0 or more; a missing file a named "
     "negative code (only with --allow-changes)"},
};

// What the checker sends, in order.
enum class SentKind {
    Open,
    SwVersion,
    FileSave,
    FileLoad,
    FileAppend,
    CsvImport,
    XmlExport,
    MissingLoad,
    Close
};

struct SentExchange {
    SentKind kind;
    std::string label;          // e.g. "Open", "FileLoad of a missing file"
    std::optional<int> result;  // the library's; nothing when it did not return in time
    std::optional<ObservedExchange> seen;
};

// The exchanges sent: Open, GetSWVersion and Close, or with `allowChanges` the file commands
// between them too.
std::vector<SentKind> ExchangesToSend(bool allowChanges);
std::string LabelOf(SentKind kind);

struct Verdict {
    std::string rule;
    bool checked = true;  // false: nothing it could judge was sent
    bool pass = true;
    std::string evidence;
};

// The verdict of each rule in `rules` (all when empty), in the table's order. `timeoutMs` is
// the per-exchange limit, for the evidence of an exchange that never ended.
std::vector<Verdict> Judge(const std::vector<SentExchange>& sent, bool allowChanges,
                           const std::vector<std::string>& rules, long long timeoutMs);

// True when the watch saw the exchange only in part, having fallen behind while it ran, and so
// disagrees with the library's result: its files are no evidence of what the host did.
bool SeenOnlyInPart(const SentExchange& exchange);

// True when no exchange got a busy or status file at all: no host answered.
bool NoHostAnswered(const std::vector<SentExchange>& sent);

// The reports.
std::string TextReport(const std::vector<Verdict>& verdicts, bool allowChanges);
std::string JsonReport(const std::vector<Verdict>& verdicts, bool allowChanges);
std::string JunitReport(const std::vector<Verdict>& verdicts);

}  // namespace morvane::cli
