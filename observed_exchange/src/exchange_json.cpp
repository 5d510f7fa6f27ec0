// SPDX-License-Identifier: MIT
#include "morvane/exchange_json.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "morvane/exchange_story.h"
#include "morvane/exchange_text.h"
#include "morvane/json_text.h"
#include "morvane/scenario.h"
#include "morvane/utf8.h"
#include "morvane/visible_text.h"

namespace morvane {

namespace {

// Written in the order of its fields; read by name.
using Json = nlohmann::ordered_json;
using ReadJson = nlohmann::json;

// The latest time a line may give: a day after the command, the longest a recording replays.
constexpr long long kLatestMs = hostsim::kMaxDelayMs;
// The latest write of a command on the system clock: the last ms of the year 9999.
constexpr long long kLatestWrittenMs = 253402300799999;

// A plain char may be signed, so 0xE9 could widen to a negative number. Going through unsigned
// char gives 233, which the shifts, masks and comparisons with 0x80 below rely on.
unsigned Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Two hexadecimal digits.
std::string Hex2(unsigned value) {
    // Two digits and the closing NUL fit because the mask drops everything above the low byte.
    // Prepared counts on that mask: it passes 0xDCE9 and gets "e9".
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value & 0xFF);
    return text;
}

// nlohmann's strings hold UTF-8 alone. A text is carried in them with each NUL doubled and each
// byte that is not part of UTF-8 as a NUL and the character of its value (U+0080 to U+00FF):
// nlohmann writes a NUL as \u0000, and the line then has the pair as \udcXX.
std::string Carried(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The byte 0xE9, where it is not part of UTF-8, becomes NUL, 0xC3, 0xA9: 0xE9 >> 6 is 3,
    // giving 0xC3, and its low six bits 0x29 give 0xA9. That is U+00E9 in UTF-8, so the result is
    // valid for nlohmann.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, at);
        // NUL has to be tested before the length, for it is valid UTF-8 itself and would otherwise
        // be copied once, leaving it indistinguishable from the mark before a carried byte.
        if (bytes[at] == '\0') {
            out.append(2, '\0');
        } else if (length > 0) {
            out.append(bytes, at, length);
            at += length;
            continue;
        } else {
            out += '\0';
            out += static_cast<char>(0xC0 | Byte(bytes[at]) >> 6);
            out += static_cast<char>(0x80 | (Byte(bytes[at]) & 0x3F));
        }
        ++at;
    }
    return out;
}

// The inverse of Carried: NUL NUL gives one NUL, and NUL, 0xC3, 0xA9 gives 0xE9 again, from (0xC3
// & 3) << 6 | 0x29. A NUL that ends the text has no partner and is kept as it is.
std::string Uncarried(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\0' || at + 1 >= text.size()) {
            out += text[at];
        } else if (text[at + 1] == '\0') {
            out += '\0';
            ++at;
        } else if (at + 2 < text.size()) {
            out +=
                static_cast<char>((Byte(text[at + 1]) & 0x03) << 6 | (Byte(text[at + 2]) & 0x3F));
            // Two here and one from the loop step past the NUL and both bytes of its character.
            at += 2;
        }
    }
    return out;
}

// nlohmann's text of `object`, with each carried byte as \udcXX and each character that acts on
// the text around it as a \u escape.
std::string Line(const Json& object) {
    const std::string dumped = object.dump(-1, ' ', false, Json::error_handler_t::strict);
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t at = 0; at < dumped.size();) {
        if (dumped[at] == '\\') {
            // The doubled escape is tested first because its first half also matches the test for
            // a carried byte, which would then take the backslash and u of the second half for the
            // character's two bytes.
            if (dumped.compare(at, 12, "\\u0000\\u0000") == 0) {
                out += "\\u0000";
                at += 12;
            } else if (dumped.compare(at, 6, "\\u0000") == 0 && at + 7 < dumped.size()) {
                out += "\\udc" +
                       Hex2((Byte(dumped[at + 6]) & 0x03) << 6 | (Byte(dumped[at + 7]) & 0x3F));
                at += 8;
            } else {
                // Taking the backslash with the character after it keeps the scan in step. A text
                // that itself holds a backslash and then u0000 is dumped with two backslashes;
                // both are consumed here, so the second cannot be mistaken for the start of a NUL
                // escape.
                out.append(dumped, at, 2);
                at += 2;
            }
            continue;
        }
        // At least one byte is taken, so the loop moves on whatever the length function answers.
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(dumped, at));
        const char32_t character = Utf8Character(dumped, at, length);
        // Below 0x7F lie the quotes, braces and commas of the JSON itself, which must stay as they
        // are; nlohmann has already escaped the control characters under 0x20 within strings.
        if (ActsOnText(character) && character >= 0x7F) {
            out += JsonEscaped(character);
        } else {
            out.append(dumped, at, length);
        }
        at += length;
    }
    return out;
}

// Reads exactly four hexadecimal digits at `at`, in either case. On false, `value` may hold a
// partial number or be untouched, so it is to be used only after true.
bool Hex4(std::string_view text, std::size_t at, unsigned& value) {
    if (at + 4 > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// The line as nlohmann reads it back into carried texts: each \u0000 doubled, each lone
// \udcXX (no high surrogate before it) a carried byte. A byte that is not UTF-8 is refused.
bool Prepared(std::string_view line, std::string& out, std::string& error) {
    // Some escapes double in length, from 6 characters to 12, so a little room beyond the line's
    // own size is set aside.
    out.reserve(line.size() + line.size() / 8);
    bool inString = false;
    bool afterHigh = false;  // the escape just before was a high surrogate
    for (std::size_t at = 0; at < line.size();) {
        const char c = line[at];
        if (Byte(c) >= 0x80) {
            const std::size_t length = Utf8SequenceLength(line, at);
            if (length == 0) {
                error = "a byte that is not UTF-8 (0x" + Hex2(Byte(c)) + ") at column " +
                        std::to_string(at + 1) +
                        ": save the log as UTF-8 (watch --json writes such a byte as \\udcXX)";
                return false;
            }
            out.append(line, at, length);
            at += length;
            afterHigh = false;
            continue;
        }
        unsigned value = 0;
        if (inString && c == '\\' && at + 1 < line.size() && line[at + 1] == 'u' &&
            Hex4(line, at + 2, value)) {
            if (value == 0) {
                // Doubling turns a real NUL into the pair that Uncarried reads as one NUL, so that
                // a single NUL is left to mark a carried byte.
                out += "\\u0000\\u0000";
            } else if (value >= 0xDC80 && value <= 0xDCFF && !afterHigh) {
                out += "\\u0000\\u00" + Hex2(value);
            } else {
                out.append(line, at, 6);
            }
            afterHigh = value >= 0xD800 && value <= 0xDBFF;
            at += 6;
            continue;
        }
        afterHigh = false;
        if (inString && c == '\\' && at + 1 < line.size()) {
            out.append(line, at, 2);
            at += 2;
            continue;
        }
        inString = c == '"' ? !inString : inString;
        out += c;
        ++at;
    }
    return true;
}

// The replacing handler keeps an error message from throwing on a bad string, and the cut at 40
// bytes keeps a long value from swamping it.
std::string Shortened(const ReadJson& value) {
    const std::string text = value.dump(-1, ' ', false, ReadJson::error_handler_t::replace);
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// A field's value, or what is wrong with it.
class Fields {
public:
    // Only a reference is kept, so the parsed object must outlive this reader. The getters do not
    // stop at a wrong value: they note the first error and return nothing, and the caller asks
    // error() once after reading all fields.
    explicit Fields(const ReadJson& object) : object_(object) {}

    // Null pointer for a key that is absent, but a pointer to a JSON null for one that is there:
    // the caller tells the two apart for "result".
    const ReadJson* Find(const char* key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }

    std::optional<long long> Ms(const char* key) {
        const ReadJson* value = Find(key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        // The parser stores non-negative integers as unsigned, so the comparison is made unsigned
        // first: a number beyond the signed range is refused rather than wrapped to a negative
        // one. A number with a fraction or exponent, such as 1e3, is a float and is refused too.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() <= kLatestMs) {
            return static_cast<long long>(value->get<std::uint64_t>());
        }
        // nlohmann counts unsigned numbers as integers as well, so they are excluded here; one
        // that was too large above must not be read again as signed.
        if (value->is_number_integer() && !value->is_number_unsigned() &&
            value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= kLatestMs) {
            return value->get<std::int64_t>();
        }
        Wrong(key, *value,
              "a time is a whole number of ms after the command, from 0 to " +
                  std::to_string(kLatestMs) + " (a day), or null");
        return std::nullopt;
    }

    // A text, "" for null; nothing when it is not there.
    std::optional<std::string> Text(const char* key) {
        const ReadJson* value = Find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (value->is_null()) {
            return std::string();
        }
        if (!value->is_string()) {
            Wrong(key, *value, "a text or null");
            return std::nullopt;
        }
        return Uncarried(value->get_ref<const std::string&>());
    }

    std::optional<bool> Flag(const char* key) {
        const ReadJson* value = Find(key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        if (!value->is_boolean()) {
            Wrong(key, *value, "true or false");
            return std::nullopt;
        }
        return value->get<bool>();
    }

    // A whole number from `low` to `high`, or null.
    std::optional<long long> Number(const char* key, long long low, long long high,
                                    const char* what) {
        const ReadJson* value = Find(key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        // This branch checks only the upper bound, so `low` must be 0 or less and `high` must not
        // be negative, as it is for the calls below.
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() <= static_cast<std::uint64_t>(high)) {
            return static_cast<long long>(value->get<std::uint64_t>());
        }
        if (value->is_number_integer() && !value->is_number_unsigned() &&
            value->get<std::int64_t>() >= low && value->get<std::int64_t>() <= high) {
            return value->get<std::int64_t>();
        }
        Wrong(key, *value, what);
        return std::nullopt;
    }

    const std::string& error() const { return error_; }

private:
    void Wrong(const char* key, const ReadJson& value, const std::string& rule) {
        // The first wrong field is the one reported; later ones do not overwrite it.
        if (error_.empty()) {
            error_ = "\"" + std::string(key) + "\" is " + Shortened(value) + ": " + rule;
        }
    }

    const ReadJson& object_;
    std::string error_;
};

}  // namespace

std::string ExchangeJson(const ObservedExchange& e, const std::string& clock) {
    const std::string line = TestProgramLine(e);  // only for a result the caller surely got
    const std::string why = WhatHappened(e);
    // Times leave the watch's clock and become ms after the command: a status at 5200 for a
    // command at 5000 is written as 200. A moment that was not seen is null.
    const auto ms = [&](const std::optional<long long>& at) {
        return at ? Json(*at - e.commandMs) : Json(nullptr);
    };
    const auto text = [](const std::string& value) {
        return value.empty() ? Json(nullptr) : Json(Carried(value));
    };
    Json object;
    object["time"] = Carried(clock);
    if (e.commandSystemMs) {
        object["written_ms"] = *e.commandSystemMs;
    }
    object["command"] = Carried(e.command);
    object["busy_ms"] = ms(e.busyMs);
    object["busy_gone_ms"] = ms(e.busyGoneMs);
    object["status_ms"] = ms(e.statusMs);
    object["status_gone_ms"] = ms(e.statusGoneMs);
    object["host_removed_status"] = HostRemovedStatus(e);
    // Whether there was a status goes by its time and not by its text, so a status with an empty
    // first line is written as "" and stays distinct from null.
    object["status"] = e.statusMs ? Json(Carried(e.statusLine)) : Json(nullptr);
    object["reply_bytes"] = e.replySize ? Json(*e.replySize) : Json(nullptr);
    object["incomplete"] = e.incomplete;
    object["result"] = e.Finished() ? Json(e.callerResult) : Json(nullptr);
    // The list is written only when several results remain, so its absence beside a result means
    // that the result is certain.
    if (e.Finished() && !e.Certain()) {
        object["possible_results"] = e.PossibleResults();
    }
    if (e.library.traced) {
        object["traced"] = true;  // told from the caller's own trace of the call
    }
    object["line"] = text(line);
    object["why"] = text(why);
    return Line(object);
}

// Repairs the escapes, parses, then reads field by field. `line` is set only when all of it
// passed; on each earlier return `error` says why. The times go into the exchange as the line
// gives them, counted from the command.
WatchedLineRead ReadExchangeJson(std::string_view text) {
    WatchedLineRead read;
    std::string prepared;
    if (!Prepared(text, prepared, read.error)) {
        return read;
    }
    // With exceptions off, a syntax error comes back as a discarded value, which is tested before
    // anything is looked up in it.
    const ReadJson object = ReadJson::parse(prepared, nullptr, false);
    if (object.is_discarded()) {
        read.error = "not JSON: not a line as watch --json writes it";
        return read;
    }
    const auto command = object.is_object() ? object.find("command") : object.end();
    if (!object.is_object() || command == object.end() || !command->is_string()) {
        read.error =
            "not an exchange as watch --json writes it (a JSON object with its "
            "\"command\")";
        return read;
    }
    Fields fields(object);
    WatchedLine w;
    ObservedExchange& e = w.exchange;
    e.command = Uncarried(command->get_ref<const std::string&>());
    w.clock = fields.Text("time").value_or("");
    e.commandSystemMs = fields.Number("written_ms", 0, kLatestWrittenMs,
                                      "the command's write in ms since 1970, or null");
    e.busyMs = fields.Ms("busy_ms");
    e.busyGoneMs = fields.Ms("busy_gone_ms");
    e.statusMs = fields.Ms("status_ms");
    e.statusGoneMs = fields.Ms("status_gone_ms");
    e.statusLine = fields.Text("status").value_or("");
    if (const auto size = fields.Number("reply_bytes", 0, std::numeric_limits<long long>::max(),
                                        "a size in bytes, or null")) {
        e.replySize = static_cast<std::uint64_t>(*size);
    }
    e.incomplete = fields.Flag("incomplete").value_or(false);
    // An absent "result" and a null one both leave w.result empty; this flag keeps them apart,
    // since null says that the call was still under way.
    w.resultTold = fields.Find("result") != nullptr;
    if (const auto result = fields.Number("result", std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max(),
                                          "a result is a whole number, or null under way")) {
        w.result = static_cast<int>(*result);
    }
    if (const ReadJson* possible = fields.Find("possible_results");
        possible != nullptr && !possible->is_null()) {
        bool whole = possible->is_array() && !possible->empty();
        // When the value is not a filled array, the loop runs over an empty one and adds nothing.
        for (const ReadJson& result : whole ? *possible : ReadJson::array()) {
            whole = whole && result.is_number_integer() &&
                    result.get<long long>() >= std::numeric_limits<int>::min() &&
                    result.get<long long>() <= std::numeric_limits<int>::max();
            // Once one element fails, `whole` stays false and zeros fill the list, which is then
            // refused below.
            w.possibleResults.push_back(whole ? result.get<int>() : 0);
        }
        // The order of the tests matters: front() is reached only when the list is known to be
        // filled and a result was read. With "result" 0, the list [0, -4] is accepted and [-4, 0]
        // is refused.
        if (!whole || !w.result || w.possibleResults.front() != *w.result) {
            read.error = "\"possible_results\" is " + Shortened(*possible) +
                         ": the results the caller may have got, \"result\" first";
            return read;
        }
    }
    w.traced = fields.Flag("traced").value_or(false);
    w.why = fields.Text("why");
    w.hostRemovedStatus = fields.Flag("host_removed_status");
    w.testProgramLine = fields.Text("line").value_or("");
    // Asked only after the last getter has run, so that a wrong value in any field read through
    // `fields` is caught here.
    if (!fields.error().empty()) {
        read.error = fields.error();
        return read;
    }
    read.line = std::move(w);
    return read;
}

}  // namespace morvane
