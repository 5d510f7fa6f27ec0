// SPDX-License-Identifier: MIT
#include "morvane/library_trace.h"

#include "QorSLIMbusMorvane_IF_results.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "morvane/json_text.h"

namespace morvane {

namespace {

using nlohmann::json;

// nlohmann takes no lone surrogate, and JsonString writes a byte that is not UTF-8 as \udcXX.
// Before parsing, each such escape becomes the noncharacter U+FDD0 followed by U+00XX, and a
// U+FDD0 of the text itself is doubled, so that Restored gives back the bytes exactly.
constexpr const char* kMark = "\\ufdd0";
// The same character as kMark, but as the three UTF-8 bytes the parser hands back for it. The 3 in
// each compare against it is its length.
constexpr const char kMarkUtf8[] = "\xEF\xB7\x90";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The \uXXXX escape at `at` (its backslash), or -1.
long Escaped(std::string_view text, std::size_t at) {
    // All six characters must be there. An escape cut off by the end of the line gives -1, which
    // Parseable treats as an ordinary two-character escape and leaves for the parser to refuse.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    long value = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = HexValue(text[k]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Walks the line once and rewrites only inside string literals; everything outside them is copied
// as it is. The result is still JSON text and must go through the parser before Restored can undo
// the marks.
std::string Parseable(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 16);
    bool inString = false;
    bool afterHighSurrogate = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (!inString || c == '"') {
            // Outside a string only a quote changes the state, and inside one only a quote gets
            // here, so it closes the string. An escaped quote never arrives, because the backslash
            // branch below takes it together with its backslash.
            inString = inString != (c == '"');
            out += c;
            ++i;
            afterHighSurrogate = false;
            continue;
        }
        if (c == '\\' && i + 1 < line.size()) {
            const long code = Escaped(line, i);
            const bool high = code >= 0xD800 && code <= 0xDBFF;
            if (code >= 0xDC80 && code <= 0xDCFF && !afterHighSurrogate) {
                out += kMark;
                out += "\\u00";
                out.append(line.substr(i + 4, 2));
                i += 6;
            } else if (code == 0xFDD0) {
                out += kMark;
                out += kMark;
                i += 6;
            } else {
                const std::size_t length = code >= 0 ? 6 : 2;
                out.append(line.substr(i, length));
                i += length;
            }
            afterHighSurrogate = high;
            continue;
        }
        afterHighSurrogate = false;
        // The character can also stand in the text as raw bytes and is doubled just like its
        // escaped form. Near the end of the line compare sees fewer than three bytes and simply
        // finds them different.
        if (line.compare(i, 3, kMarkUtf8) == 0) {
            out += kMark;
            out += kMark;
            i += 3;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// A string value as the writer had it: the marks of Parseable taken back.
std::string Restored(const std::string& parsed) {
    std::string out;
    out.reserve(parsed.size());
    for (std::size_t i = 0; i < parsed.size();) {
        if (parsed.compare(i, 3, kMarkUtf8) != 0) {
            out += parsed[i++];
            continue;
        }
        // What follows a mark decides its meaning: a second mark stands for one real U+FDD0, and a
        // character from U+0080 to U+00FF stands for a raw byte. Parseable writes a mark with
        // nothing else behind it.
        i += 3;
        if (parsed.compare(i, 3, kMarkUtf8) == 0) {
            out += kMarkUtf8;
            i += 3;
        } else if (i + 2 <= parsed.size() &&
                   (parsed[i] == '\xC2' || parsed[i] == '\xC3')) {  // U+0080 to U+00FF
            const auto lead = static_cast<unsigned char>(parsed[i]);
            const auto trail = static_cast<unsigned char>(parsed[i + 1]);
            // Decodes the two-byte UTF-8 character to its code point, which is the byte wanted: C3
            // A9 gives (3 << 6) | 0x29 = 0xE9.
            out += static_cast<char>(((lead & 0x03u) << 6) | (trail & 0x3Fu));
            i += 2;
        }
    }
    return out;
}

// Takes whole numbers only, so 5.0 is refused like a string or a missing field. On false, value is
// left as it was.
bool Integer(const json& object, const char* name, std::int64_t& value) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer()) {
        return false;
    }
    // nlohmann keeps non-negative numbers it parses as unsigned, so one above the int64 maximum is
    // possible; it is refused here, since the cast would turn it negative.
    if (found->is_number_unsigned()) {
        const auto unsignedValue = found->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        value = static_cast<std::int64_t>(unsignedValue);
    } else {
        value = found->get<std::int64_t>();
    }
    return true;
}

// An optional field: absent is fine, of the wrong type is not.
bool OptionalInteger(const json& object, const char* name, std::optional<std::int64_t>& value) {
    if (object.find(name) == object.end()) {
        return true;
    }
    std::int64_t got = 0;
    if (!Integer(object, name, got)) {
        return false;
    }
    value = got;
    return true;
}

// Follows the same rule as OptionalInteger; a null counts as the wrong type, not as absent.
bool OptionalBool(const json& object, const char* name, std::optional<bool>& value) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return true;
    }
    if (!found->is_boolean()) {
        return false;
    }
    value = found->get<bool>();
    return true;
}

bool String(const json& object, const char* name, std::string& value) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return false;
    }
    value = Restored(found->get<std::string>());
    return true;
}

// Appends the entries in file order. One bad entry fails the whole field, with the earlier entries
// already in looks, so a caller must drop its result on false, as FromObject does.
bool Looks(const json& object, const char* name, std::vector<TracedLook>& looks) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return true;
    }
    if (!found->is_array()) {
        return false;
    }
    for (const json& entry : *found) {
        TracedLook look;
        std::optional<std::int64_t> toMs, n;
        if (!entry.is_object() || !Integer(entry, "ms", look.ms) ||
            !OptionalInteger(entry, "to_ms", toMs) || !OptionalInteger(entry, "n", n) ||
            !OptionalBool(entry, "status", look.status) ||
            !OptionalBool(entry, "busy", look.busy)) {
            return false;
        }
        // An entry may stand for a run of looks from ms to to_ms. Without these two fields it is a
        // single look at ms.
        look.toMs = toMs.value_or(look.ms);
        look.n = n.value_or(1);
        // AddLookLines and RunOfTracedCall rely on both conditions: the look numbers must move
        // forward, and the times spread over a run must not go backward.
        if (look.n < 1 || look.toMs < look.ms) {
            return false;
        }
        looks.push_back(look);
    }
    return true;
}

// Builds a call only if every required field is there and every field it reads has the right type;
// otherwise the whole object is refused. Unknown fields are ignored.
std::optional<TracedCall> FromObject(const json& object) {
    std::int64_t version = 0;
    if (!object.is_object() || !Integer(object, "trace", version) || version != kTraceLineVersion) {
        return std::nullopt;
    }
    TracedCall call;
    std::int64_t result = 0;
    std::optional<std::int64_t> openDropped, dropped;
    std::optional<bool> busyAtStart;
    const auto thread = object.find("thread");
    // The thread is tested here and read below as uint64 instead of going through Integer, so an
    // id above the int64 maximum is kept. Unlike open_looks, looks must be present, even if empty.
    // The result is held to the range of int because it is narrowed afterwards.
    if (!Integer(object, "pid", call.pid) || thread == object.end() ||
        !thread->is_number_unsigned() || !String(object, "function", call.function) ||
        !String(object, "directory", call.directory) ||
        !Integer(object, "called_ms", call.calledMs) ||
        !Looks(object, "open_looks", call.openLooks) ||
        !OptionalInteger(object, "open_looks_dropped", openDropped) ||
        !OptionalBool(object, "busy_at_start", busyAtStart) ||
        !OptionalInteger(object, "written_ms", call.writtenMs) ||
        object.find("looks") == object.end() || !Looks(object, "looks", call.looks) ||
        !OptionalInteger(object, "looks_dropped", dropped) || !Integer(object, "result", result) ||
        !Integer(object, "returned_ms", call.returnedMs) ||
        result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    call.thread = thread->get<std::uint64_t>();
    call.result = static_cast<int>(result);
    call.openLooksDropped = openDropped.value_or(0);
    call.looksDropped = dropped.value_or(0);
    call.busyAtStart = busyAtStart.value_or(false);

    // The field must exist but may be null. Null leaves call.command unset, which TracedCallLines
    // reports as a call without command text.
    const auto command = object.find("command");
    if (command == object.end() || !(command->is_string() || command->is_null())) {
        return std::nullopt;
    }
    if (command->is_string()) {
        call.command = Restored(command->get<std::string>());
    }
    // Three cases are told apart: a string is the line that was read, null is a read that failed,
    // and an absent field leaves statusRead as TracedCall starts it.
    if (const auto status = object.find("status_line"); status != object.end()) {
        if (status->is_null()) {
            call.statusRead = StatusRead::Failed;
        } else if (status->is_string()) {
            call.statusRead = StatusRead::Read;
            call.statusLine = Restored(status->get<std::string>());
        } else {
            return std::nullopt;
        }
    }
    return call;
}

std::string Stamp(std::int64_t ms, std::int64_t originMs) {
    char text[40];
    const std::int64_t since = ms - originMs;
    std::snprintf(text, sizeof text, "%s%lld.%03lld s", since < 0 ? "-" : "+",
                  static_cast<long long>((since < 0 ? -since : since) / 1000),
                  static_cast<long long>((since < 0 ? -since : since) % 1000));
    return text;
}

// Names only what the look checked: an unset field is left out, while a set false reads as absent.
// With neither set the text is empty.
std::string Saw(const TracedLook& look) {
    std::string saw;
    if (look.status) {
        saw = *look.status ? "status present" : "status absent";
    }
    if (look.busy) {
        saw += saw.empty() ? "" : ", ";
        saw += *look.busy ? "busy present" : "busy absent";
    }
    return saw;
}

// One line per entry: "look 3: ..." or "looks 3 to 9 (to +1.801 s): ...".
void AddLookLines(std::vector<std::string>& lines, const std::vector<TracedLook>& looks,
                  std::int64_t dropped, const char* what, std::int64_t originMs) {
    // Counts looks, not entries: after two single looks, an entry with n = 7 covers 3 to 3 + 7 - 1
    // = 9.
    std::int64_t number = 1;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        // The gap lies after the first kTracedLookHead entries. Adding the dropped count to the
        // number lets the later looks keep the numbers they had in the call itself.
        if (i == kTracedLookHead && dropped > 0) {
            lines.push_back(std::to_string(dropped) + " " + what + "s left out of the trace");
            number += dropped;
        }
        const TracedLook& look = looks[i];
        std::string line = Stamp(look.ms, originMs) + "  " + what;
        if (look.n == 1) {
            line += " " + std::to_string(number);
        } else {
            line += "s " + std::to_string(number) + " to " + std::to_string(number + look.n - 1) +
                    " (to " + Stamp(look.toMs, originMs) + ")";
        }
        lines.push_back(line + ": " + Saw(look));
        number += look.n;
    }
}

}  // namespace

std::vector<std::string> TracedCallLines(const TracedCall& call, std::int64_t originMs) {
    std::vector<std::string> lines;
    AddLookLines(lines, call.openLooks, call.openLooksDropped, "Open's look", originMs);
    // Without a command there is nothing about writing or status to tell, so the account ends
    // after the looks made while opening.
    if (!call.command) {
        lines.push_back(Stamp(call.returnedMs, originMs) + "  no command text: returned " +
                        std::to_string(call.result));
        return lines;
    }
    if (call.busyAtStart) {
        lines.push_back(Stamp(call.calledMs, originMs) +
                        "  busy file present at the start: nothing written");
    } else if (call.writtenMs) {
        lines.push_back(Stamp(*call.writtenMs, originMs) + "  wrote the command " +
                        JsonString(*call.command));
    } else {
        lines.push_back(Stamp(call.calledMs, originMs) + "  could not write the command");
    }
    AddLookLines(lines, call.looks, call.looksDropped, "look", originMs);
    std::string end =
        Stamp(call.returnedMs, originMs) + "  returned " + std::to_string(call.result);
    if (call.statusRead == StatusRead::Read) {
        std::string line = call.statusLine;
        // Line ends are trimmed for display only; RunOfTracedCall hands on the status line
        // untrimmed.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        end += ", from the status line " + JsonString(line);
    } else if (call.statusRead == StatusRead::Failed) {
        end += ": the status file could not be read";
    }
    lines.push_back(end);
    return lines;
}

// Reads one line, with or without its line end. The newline goes first, then a carriage return, so
// both "\n" and "\r\n" are handled.
std::optional<TracedCall> ParseTraceLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // The false turns exceptions off, so bad JSON, an empty line included, comes back as a
    // discarded value.
    const json object = json::parse(Parseable(line), nullptr, false);
    if (object.is_discarded()) {
        return std::nullopt;
    }
    return FromObject(object);
}

LibraryTrace ParseLibraryTrace(std::string_view text, bool wholeLinesOnly) {
    // A line's start: where a line cut short by a full disk is followed by a whole one.
    constexpr std::string_view kStart = "{\"trace\":";
    LibraryTrace trace;
    const std::size_t size = text.size();
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // An unfinished last line is left out of consumed, so a caller can read on from that
        // offset once the rest has been written.
        if (end == std::string_view::npos && wholeLinesOnly) {
            break;
        }
        // Must be worked out before text is shortened. For "ab\ncd" the first line gives 5 - 5 + 3
        // = 3, and the second, if it is taken, 5 - 2 + 2 = 5. Blank lines count as consumed but
        // not as skipped.
        trace.consumed =
            size - text.size() + (end == std::string_view::npos ? text.size() : end + 1);
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        if (auto call = ParseTraceLine(line)) {
            trace.calls.push_back(std::move(*call));
            continue;
        }
        // Counted even if a call is recovered from the end of the line, since the piece before it
        // is still lost.
        ++trace.skipped;
        // Inside a JSON string the quotes of kStart would be escaped, so a match is not text
        // quoted in a command. A match at 0 is the line that has just failed and is not tried
        // again.
        const std::size_t last = line.rfind(kStart);
        if (last != std::string_view::npos && last > 0) {
            if (auto call = ParseTraceLine(line.substr(last))) {
                trace.calls.push_back(std::move(*call));
            }
        }
    }
    return trace;
}

// Turns a traced call into a LibraryRun, with every time moved back by watchBehindMs and each run
// of looks unfolded into single ones.
LibraryRun RunOfTracedCall(const TracedCall& call, std::int64_t watchBehindMs) {
    LibraryRun run;
    run.traced = true;
    run.result = call.result;
    run.possibleResults = {call.result};
    run.endMs = call.returnedMs - watchBehindMs;
    for (const TracedLook& look : call.looks) {
        for (std::int64_t i = 0; i < look.n; ++i) {
            LibraryLook one;
            one.atMs = look.ms - watchBehindMs;
            if (look.n > 1) {
                // Spreads the looks evenly, with the first at ms and the last at toMs: 500 to 600
                // with n = 4 gives 500, 533, 566, 600. Multiplying before dividing keeps the last
                // one exact, and the test on n avoids a division by zero.
                one.atMs += (look.toMs - look.ms) * i / (look.n - 1);
            }
            one.status = look.status;
            one.busy = look.busy;
            run.looks.push_back(one);
        }
    }
    switch (call.statusRead) {
        case StatusRead::Read:
            run.ending = LibraryEnding::Read;
            run.lineRead = call.statusLine;
            break;
        // A failed read still ends as Read, but lineRead is not set, which is what tells it from a
        // successful one.
        case StatusRead::Failed: run.ending = LibraryEnding::Read; break;
        // The test on the last look asks whether it checked the status at all, not what it found:
        // status is an optional, and a set false counts as checked.
        case StatusRead::NotRead:
            // The busy file stood at the status's going: -6 after the looks for it; else the
            // wait for the status ran out (or nothing was written at all).
            run.ending = call.result == QOR_MORVANE_COMMAND_BUSY && !call.busyAtStart &&
                                 !call.looks.empty() && !call.looks.back().status
                             ? LibraryEnding::BusyStayed
                             : LibraryEnding::NoStatus;
            break;
    }
    return run;
}

}  // namespace morvane
