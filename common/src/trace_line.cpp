// SPDX-License-Identifier: MIT
#include "morvane/trace_line.h"

#include "morvane/json_text.h"

namespace morvane {

// Collects the looks made during a call and writes the finished call as one line of JSON.
// AddTracedLook folds a look into the last entry when both saw the same, and keeps the list
// bounded by dropping entries from its middle while counting the looks lost. FormatTraceLine later
// writes the fields in a fixed order, using AddLooks for the lists and AddNumber for plain
// numbers. Optional fields are left out when there is nothing to tell.
void AddTracedLook(std::vector<TracedLook>& looks, std::int64_t& dropped, std::int64_t ms,
                   std::optional<bool> status, std::optional<bool> busy) noexcept {
    const TracedLook look{ms, ms, 1, status, busy};
    if (!looks.empty() && looks.back().SawSameAs(look)) {
        looks.back().toMs = ms;
        ++looks.back().n;
        return;
    }
    // The first kTracedLookHead entries stay for good, and the one just after them makes room, so
    // the list keeps its beginning and its latest looks. An entry can stand for several looks, so
    // its n is added to dropped, not 1.
    if (looks.size() >= kTracedLookEntries) {
        const auto oldest = looks.begin() + static_cast<std::ptrdiff_t>(kTracedLookHead);
        dropped += oldest->n;
        looks.erase(oldest);
    }
    if (looks.size() == looks.capacity()) {
        // The function is noexcept, so an exception from the allocation would end the process if
        // it got out. Reserving the full size at once means push_back has room without allocating.
        try {
            looks.reserve(kTracedLookEntries);
        } catch (...) {
            dropped += 1;  // no memory: the look goes uncounted in the list, but counted
            return;
        }
    }
    looks.push_back(look);
}

namespace {

void AddLooks(std::string& out, const char* name, const std::vector<TracedLook>& looks) {
    out += ",\"";
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const TracedLook& look = looks[i];
        out += i == 0 ? "{\"ms\":" : ",{\"ms\":";
        out += std::to_string(look.ms);
        // A single look is written short, as {"ms":200}; three equal looks from 200 to 600 become
        // {"ms":200,"to_ms":600,"n":3}.
        if (look.n != 1 || look.toMs != look.ms) {
            out += ",\"to_ms\":" + std::to_string(look.toMs) + ",\"n\":" + std::to_string(look.n);
        }
        // An absent status or busy value leaves its key out, which keeps "not known" apart from
        // false.
        if (look.status) {
            out += *look.status ? ",\"status\":true" : ",\"status\":false";
        }
        if (look.busy) {
            out += *look.busy ? ",\"busy\":true" : ",\"busy\":false";
        }
        out += '}';
    }
    out += ']';
}

// Starts with a comma, so it can only follow a field that is already written.
void AddNumber(std::string& out, const char* name, long long value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
}

}  // namespace

std::string FormatTraceLine(const TracedCall& call) {
    std::string out = "{\"trace\":" + std::to_string(kTraceLineVersion);
    AddNumber(out, "pid", call.pid);
    out += ",\"thread\":" + std::to_string(call.thread);
    out += ",\"function\":" + JsonString(call.function);
    out += ",\"directory\":" + JsonString(call.directory);
    out += ",\"command\":" + (call.command ? JsonString(*call.command) : std::string("null"));
    AddNumber(out, "called_ms", call.calledMs);
    // Dropped looks alone are enough to write the list, so their count never stands without it.
    // The "looks" list further down is written even when empty.
    if (!call.openLooks.empty() || call.openLooksDropped != 0) {
        AddLooks(out, "open_looks", call.openLooks);
        if (call.openLooksDropped != 0) {
            AddNumber(out, "open_looks_dropped", call.openLooksDropped);
        }
    }
    if (call.busyAtStart) {
        out += ",\"busy_at_start\":true";
    }
    if (call.writtenMs) {
        AddNumber(out, "written_ms", *call.writtenMs);
    }
    AddLooks(out, "looks", call.looks);
    if (call.looksDropped != 0) {
        AddNumber(out, "looks_dropped", call.looksDropped);
    }
    // Three cases stay distinct: a line that was read is written as text, a failed read as null,
    // and in any other state the key is missing.
    if (call.statusRead == StatusRead::Read) {
        out += ",\"status_line\":" + JsonString(call.statusLine);
    } else if (call.statusRead == StatusRead::Failed) {
        out += ",\"status_line\":null";
    }
    AddNumber(out, "result", call.result);
    AddNumber(out, "returned_ms", call.returnedMs);
    // The line feed ends the record. JsonString escapes line ends inside the strings, so one call
    // is always one line.
    out += "}\n";
    return out;
}

}  // namespace morvane
