// SPDX-License-Identifier: MIT
#include "script.h"

#include <pugixml.hpp>

#include <algorithm>
#include <memory>

#include "morvane/leading_decimal.h"
#include "morvane/text_fields.h"

namespace morvane::hostsim {

namespace {

// Steps written per piece of output.
constexpr std::size_t kStepsPerPiece = 4096;

// Line feeds are not among the blanks because ParseSteps has already split on them; dropping '\r'
// is what makes CR LF files work.
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Up to three trimmed fields; `count` tells how many the line had (4 means "more than 3").
struct LineFields {
    std::string_view field[3];
    int count = 0;
};

// Splits at commas and keeps empty fields: "7,PING," gives three, the last one empty. A comma
// after the third field leads to another pass, which finds the array full and sets the count to 4
// without storing anything.
LineFields Fields(std::string_view line) {
    LineFields fields;
    for (;;) {
        const auto comma = line.find(',');
        if (fields.count == 3) {
            fields.count = 4;
            return fields;
        }
        fields.field[fields.count++] = Trim(line.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(comma + 1);
    }
}

bool IsMessageName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit is accepted anywhere but first, so "A1" passes and "1A" does not.
        if (!letter && !(digit && i > 0)) {
            return false;
        }
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hexadecimal byte pairs separated by blanks.
bool ParsePayload(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        // A pair must be followed by a blank or the end of the text: "01 A0" gives 1 and 160,
        // while "01A0" fails at its third character and a lone "1" fails for want of a second
        // digit. The bounds tests stand before the accesses they protect.
        if (i + 1 >= text.size() || HexValue(text[i]) < 0 || HexValue(text[i + 1]) < 0 ||
            (i + 2 < text.size() && text[i + 2] != ' ' && text[i + 2] != '\t')) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(HexValue(text[i]) * 16 + HexValue(text[i + 1])));
        i += 2;
    }
    return true;
}

bool ParseAddress(std::string_view text, int& address) {
    const auto value = UnsignedDecimal(text);
    if (text.size() > 3 || !value) {
        return false;
    }
    // Written before the range check, so the caller must not use it when the result is false.
    address = *value;
    return IsValidLogicalAddress(*value);
}

void AppendPayload(std::string& text, const std::uint8_t* payload, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (size == 0) {
        return;
    }
    // Two digits a byte and a blank between bytes, written in place: a million steps pass here.
    const std::size_t start = text.size();
    // Three bytes take 3 * 3 - 1 = 8 characters. The early return for size 0 matters here, as the
    // subtraction would otherwise cut a character off the existing text or wrap. Filling with
    // blanks leaves only the digits to write.
    text.resize(start + size * 3 - 1, ' ');
    char* at = &text[start];
    for (std::size_t i = 0; i < size; ++i, at += 3) {
        at[0] = kDigits[payload[i] >> 4];
        at[1] = kDigits[payload[i] & 0xF];
    }
}

ScriptParse Failure(int line, std::string error) {
    ScriptParse result;
    result.errorLine = line;
    result.error = std::move(error);
    return result;
}

// Shared by both formats: `withAddress` says whether the first field is the address.
ScriptParse ParseSteps(std::string_view text, bool withAddress, int fixedAddress) {
    ScriptParse result;
    std::vector<std::uint8_t> payload;
    bool anyStep = false;
    // Blank lines and comments are counted too, so a reported error line matches the line in the
    // file.
    for (int number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The header is matched exactly and only before the first step, though comments may
        // precede it. Later on, the same row is parsed as a step and fails because "payload" is
        // not hexadecimal.
        if (!withAddress && !anyStep && line == "message,payload") {
            continue;
        }
        const LineFields fields = Fields(line);
        // Position of the message field. Two or three fields are accepted with an address, one or
        // two without, so the count of 4 fails either way.
        const int first = withAddress ? 1 : 0;
        if (fields.count < first + 1 || fields.count > first + 2) {
            // A failure returns a fresh result, so the steps parsed so far are dropped and callers
            // never get half a script.
            return Failure(number,
                           "expected " + std::string(withAddress ? "ADDRESS,MESSAGE[,PAYLOAD]"
                                                                 : "MESSAGE[,PAYLOAD]"));
        }
        int address = fixedAddress;
        if (withAddress && !ParseAddress(fields.field[0], address)) {
            return Failure(number, "logical address must be 0 to 255");
        }
        if (!IsMessageName(fields.field[first])) {
            return Failure(number, "bad message name");
        }
        // The buffer is reused between lines; without clearing it, a step with no payload field
        // would inherit the bytes of the step before.
        payload.clear();
        if (fields.count == first + 2 && !ParsePayload(fields.field[first + 1], payload)) {
            return Failure(number, "payload must be hexadecimal bytes");
        }
        result.steps.Add(address, fields.field[first], payload.data(), payload.size());
        anyStep = true;
    }
    result.ok = true;
    return result;
}

// Collects pugixml's output into a string.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, std::size_t size) override {
        out_.append(static_cast<const char*>(data), size);
    }

private:
    std::string& out_;
};

}  // namespace

Script::Script(std::initializer_list<Step> steps) {
    for (const Step& step : steps) {
        Add(step);
    }
}

// Returns the position of a name in messages_, adding it on first use. The vector and the map must
// grow together, since packed steps hold only the position: after PING, STOP, PING the steps hold
// 0, 1, 0.
std::uint32_t Script::MessageIndex(std::string_view message) {
    const std::string key(message);
    const auto found = messageIndex_.find(key);
    if (found != messageIndex_.end()) {
        return found->second;
    }
    const auto index = static_cast<std::uint32_t>(messages_.size());
    messages_.push_back(key);
    messageIndex_.emplace(key, index);
    return index;
}

void Script::Add(int address, std::string_view message, const std::uint8_t* payload,
                 std::size_t payloadSize) {
    // Taken before the bytes are appended, so it marks where they begin. An offset stays good when
    // payload_ reallocates, which a pointer would not. The address is kept in one byte, so it must
    // already lie in 0 to 255: 300 would be stored as 44.
    const auto start = static_cast<std::uint32_t>(payload_.size());
    payload_.insert(payload_.end(), payload, payload + payloadSize);
    steps_.push_back({MessageIndex(message), start, static_cast<std::uint32_t>(payloadSize),
                      static_cast<std::uint8_t>(address)});
}

void Script::Append(const Script& other) {
    steps_.reserve(steps_.size() + other.size());
    // Steps go through Add one by one because the other script's message positions and payload
    // offsets refer to its own tables.
    for (std::size_t i = 0; i < other.size(); ++i) {
        Add(other.AddressAt(i), other.MessageAt(i), other.PayloadAt(i), other.PayloadSizeAt(i));
    }
}

void Script::clear() {
    steps_.clear();
    payload_.clear();
    messages_.clear();
    messageIndex_.clear();
    // Clearing a vector keeps its capacity, so this asks for the memory of a large script to be
    // given back.
    steps_.shrink_to_fit();
    payload_.shrink_to_fit();
}

bool Script::operator==(const Script& other) const {
    if (size() != other.size()) {
        return false;
    }
    for (std::size_t i = 0; i < size(); ++i) {
        // The order matters: payload sizes are compared before the bytes, so std::equal never
        // reads beyond the other script's payload.
        if (AddressAt(i) != other.AddressAt(i) || MessageAt(i) != other.MessageAt(i) ||
            PayloadSizeAt(i) != other.PayloadSizeAt(i) ||
            !std::equal(PayloadAt(i), PayloadAt(i) + PayloadSizeAt(i), other.PayloadAt(i))) {
            return false;
        }
    }
    return true;
}

bool IsValidLogicalAddress(std::int64_t address) {
    return address >= 0 && address <= kMaxLogicalAddress;
}

ScriptParse ParseScriptList(std::string_view text) {
    // The 0 is only a placeholder, as every step's address is read from its line.
    return ParseSteps(text, true, 0);
}

ScriptParse ParseCsv(std::string_view text, int address) {
    return ParseSteps(text, false, address);
}

std::string Collect(const TextProducer& produce) {
    std::string text;
    // The call that returns false may still have appended the last piece, so the text is complete
    // only after it.
    while (produce(text)) {
    }
    return text;
}

TextProducer ScriptListText(const Script& script) {
    std::size_t next = 0;
    bool headerDone = false;
    // The script is held by reference and must outlive the producer, unchanged while it runs. The
    // position lives in the closure, so each call resumes where the last one stopped: 10000 steps
    // come out as 4096, 4096 and 1808.
    return [&script, next, headerDone](std::string& out) mutable {
        if (!headerDone) {
            out += "# Morvane script list: ADDRESS,MESSAGE,PAYLOAD\n";
            headerDone = true;
        }
        for (const std::size_t end = std::min(script.size(), next + kStepsPerPiece); next < end;
             ++next) {
            out += std::to_string(script.AddressAt(next));
            out += ',';
            out += script.MessageAt(next);
            out += ',';
            // An empty payload leaves the line ending in a comma, which ParseScriptList reads back
            // as an empty payload.
            AppendPayload(out, script.PayloadAt(next), script.PayloadSizeAt(next));
            out += '\n';
        }
        return next < script.size();
    };
}

TextProducer XmlText(const Script& script) {
    // The declaration and the root's tags frame the steps, which pugixml writes one at a time
    // from a single element whose four attributes take each step's values in turn: the whole
    // tree never exists, and nothing is allocated per step.
    auto scratch = std::make_shared<pugi::xml_document>();
    pugi::xml_node step = scratch->append_child("step");
    pugi::xml_attribute index = step.append_attribute("index");
    pugi::xml_attribute address = step.append_attribute("address");
    pugi::xml_attribute message = step.append_attribute("message");
    pugi::xml_attribute payloadText = step.append_attribute("payload");
    std::size_t next = 0;
    bool started = false;
    // The node and attributes are handles into the scratch document, so the closure has to keep it
    // alive. It is held by shared_ptr because std::function needs a copyable callable and an
    // xml_document cannot be copied.
    return [&script, scratch, step, index, address, message, payloadText, next,
            started](std::string& out) mutable {
        if (!started) {
            started = true;
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
            if (script.empty()) {
                out += "<morvane-script steps=\"0\" />\n";
                // An empty script is finished here, with no closing tag to follow.
                return false;
            }
            out += "<morvane-script steps=\"" + std::to_string(script.size()) + "\">\n";
        }
        // Made anew on each call because it refers to that call's output string.
        StringWriter writer(out);
        std::string payload;
        for (const std::size_t end = std::min(script.size(), next + kStepsPerPiece); next < end;
             ++next) {
            // Steps are numbered from 1 in the XML. All four attributes are set before printing,
            // so nothing of the previous step remains in the shared element.
            index = static_cast<unsigned long long>(next + 1);
            address = script.AddressAt(next);
            message = script.MessageAt(next).c_str();
            payload.clear();
            AppendPayload(payload, script.PayloadAt(next), script.PayloadSizeAt(next));
            payloadText = payload.c_str();
            step.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8, 1);
        }
        // The closing tag is written only by the call that handles the last step; exactly 4096
        // steps finish in one call.
        if (next < script.size()) {
            return true;
        }
        out += "</morvane-script>\n";
        return false;
    };
}

}  // namespace morvane::hostsim
