/*
 * Turns one watched exchange into a few readable lines or a single JSON object. Both forms give
 * their times relative to commandMs, and both take the closing sentence from TestProgramLine,
 * which reads the number and inputs back out of the command text and hands them to ResultText with
 * the result. An empty sentence means there is none to show: the readable form leaves it out and
 * the JSON form writes null.
 */
#include "exchange_text.h"

#include <cstdio>

#include "dialog_commands.h"
#include "morvane/json_text.h"
#include "morvane/leading_decimal.h"
#include "result_lines.h"

namespace morvane::cli {

namespace {

constexpr std::size_t kShownChars = 200;

// Gives an empty string when the text has too few commas. For "7,12,a,b.csv,64", index 1 gives
// "12" and index 2 gives "a,b.csv".
std::string Field(const std::string& text, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = text.find(',', start);
        if (start == std::string::npos) {
            return {};
        }
        ++start;
    }
    // Index 2 runs to the last comma of the whole text, so a path may hold commas. In "7,12,a.txt"
    // that comma lies before the start, and the rest of the text is taken instead.
    const std::size_t end =
        index < 2 ? text.find(',', start) : (index == 2 ? text.rfind(',') : std::string::npos);
    return text.substr(start,
                       end == std::string::npos || end < start ? std::string::npos : end - start);
}

std::string After(const std::optional<long long>& ms, long long since) {
    return ms ? "+" + std::to_string(*ms - since) + " ms" : std::string("-");
}

std::string JsonMs(const std::optional<long long>& ms, long long since) {
    return ms ? std::to_string(*ms - since) : std::string("null");
}

}  // namespace

// A control byte becomes four characters, a newline \x0A, so the text stays on one line. The limit
// counts input bytes, so the result can be longer than kShownChars.
std::string Shown(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, kShownChars)) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and would
        // be escaped as a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (text.size() > kShownChars) {
        out += "...";
    }
    return out;
}

std::string TestProgramLine(const ObservedExchange& exchange) {
    const auto number = UnsignedDecimal(Field(exchange.command, 1));
    const DialogCommandRow* row = number ? RowOfCommandNumber(*number) : nullptr;
    if (row == nullptr) {
        return {};
    }
    // The CSV import carries its address last; its path is everything between.
    const bool csv = row->inputs == CommandInputs::PathAndAddress;
    std::string path;
    std::int32_t address = 0;
    if (row->inputs != CommandInputs::None) {
        const std::size_t start = exchange.command.find(',', exchange.command.find(',') + 1);
        if (start == std::string::npos) {
            return {};
        }
        path = exchange.command.substr(start + 1);
        if (csv) {
            // Splitting at the last comma keeps the commas of the path: "a,b.csv,64" gives the
            // path "a,b.csv" and the address 64. The address has to be read before resize drops
            // it.
            const std::size_t last = path.rfind(',');
            if (last == std::string::npos) {
                return {};
            }
            address = LeadingDecimal(path.substr(last + 1));
            path.resize(last);
        }
    }
    PressInputs inputs;
    inputs.path = path;
    inputs.address = address;
    return ResultText(row->command, inputs, exchange.Result());
}

std::string ExchangeLines(const ObservedExchange& e, const std::string& clock) {
    std::string text = clock + "  \"" + Shown(e.command) + "\"\n";
    text += "  busy " + After(e.busyMs, e.commandMs) + " to " + After(e.busyGoneMs, e.commandMs);
    text += ", status " + After(e.statusMs, e.commandMs);
    if (e.statusMs) {
        text += " \"" + Shown(e.statusLine) + "\"";
    }
    text +=
        ", reply " + (e.replySize ? std::to_string(*e.replySize) + " bytes" : std::string("none"));
    if (e.sawSpecialFile) {
        text += ", a special file stood at an exchange path";
    }
    text += "\n  result " + std::to_string(e.Result());
    const std::string line = TestProgramLine(e);
    if (!line.empty()) {
        text += ": " + line;
    }
    return text + "\n";
}

// The command goes out whole, not cut as in ExchangeLines, and no newline follows the object.
// statusMs decides between text and null, so an empty status line stays distinct from a missing
// status file.
std::string ExchangeJson(const ObservedExchange& e, const std::string& clock) {
    const std::string line = TestProgramLine(e);
    return "{\"time\":" + JsonString(clock) + ",\"command\":" + JsonString(e.command) +
           ",\"busy_ms\":" + JsonMs(e.busyMs, e.commandMs) +
           ",\"busy_gone_ms\":" + JsonMs(e.busyGoneMs, e.commandMs) +
           ",\"status_ms\":" + JsonMs(e.statusMs, e.commandMs) +
           ",\"status\":" + (e.statusMs ? JsonString(e.statusLine) : std::string("null")) +
           ",\"reply_bytes\":" +
           (e.replySize ? std::to_string(*e.replySize) : std::string("null")) +
           ",\"result\":" + std::to_string(e.Result()) +
           ",\"line\":" + (line.empty() ? std::string("null") : JsonString(line)) + "}";
}

}  // namespace morvane::cli
