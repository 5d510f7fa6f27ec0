#include "script.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

#include "morvane/leading_decimal.h"
#include "text_fields.h"

namespace morvane::hostsim {

namespace {

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields = SplitAtCommas(line);
    for (auto& field : fields) {
        field = Trim(field);
    }
    return fields;
}

bool IsMessageName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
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

bool ParsePayload(std::string_view text, std::vector<std::uint8_t>& bytes) {
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        if (word.size() != 2 || HexValue(word[0]) < 0 || HexValue(word[1]) < 0) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(HexValue(word[0]) * 16 + HexValue(word[1])));
    }
    return true;
}

bool ParseAddress(std::string_view text, int& address) {
    const auto value = UnsignedDecimal(text);
    if (text.size() > 3 || !value) {
        return false;
    }
    address = *value;
    return IsValidLogicalAddress(*value);
}

std::string PayloadText(const std::vector<std::uint8_t>& payload) {
    std::string text;
    char byte[4];
    for (std::uint8_t value : payload) {
        std::snprintf(byte, sizeof byte, "%02X", value);
        if (!text.empty()) {
            text += ' ';
        }
        text += byte;
    }
    return text;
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
    const auto lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!withAddress && result.steps.empty() && line == "message,payload") {
            continue;
        }
        const auto fields = Fields(line);
        const std::size_t first = withAddress ? 1 : 0;
        if (fields.size() < first + 1 || fields.size() > first + 2) {
            return Failure(number,
                           "expected " + std::string(withAddress ? "ADDRESS,MESSAGE[,PAYLOAD]"
                                                                 : "MESSAGE[,PAYLOAD]"));
        }
        Step step;
        step.address = fixedAddress;
        if (withAddress && !ParseAddress(fields[0], step.address)) {
            return Failure(number, "logical address must be 0 to 255");
        }
        if (!IsMessageName(fields[first])) {
            return Failure(number, "bad message name");
        }
        step.message = std::string(fields[first]);
        if (fields.size() == first + 2 && !ParsePayload(fields[first + 1], step.payload)) {
            return Failure(number, "payload must be hexadecimal bytes");
        }
        result.steps.push_back(std::move(step));
    }
    result.ok = true;
    return result;
}

}  // namespace

bool IsValidLogicalAddress(std::int64_t address) {
    return address >= 0 && address <= kMaxLogicalAddress;
}

ScriptParse ParseScriptList(std::string_view text) {
    return ParseSteps(text, true, 0);
}

ScriptParse ParseCsv(std::string_view text, int address) {
    return ParseSteps(text, false, address);
}

std::string RenderScriptList(const Script& script) {
    std::string text = "# Morvane script list: ADDRESS,MESSAGE,PAYLOAD\n";
    for (const Step& step : script) {
        text += std::to_string(step.address) + "," + step.message + "," +
                PayloadText(step.payload) + "\n";
    }
    return text;
}

std::string RenderXml(const Script& script) {
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("morvane-script");
    root.append_attribute("steps") = static_cast<unsigned>(script.size());
    int index = 0;
    for (const Step& step : script) {
        pugi::xml_node node = root.append_child("step");
        node.append_attribute("index") = ++index;
        node.append_attribute("address") = step.address;
        node.append_attribute("message") = step.message.c_str();
        node.append_attribute("payload") = PayloadText(step.payload).c_str();
    }
    std::ostringstream out;
    document.save(out, "  ");
    return out.str();
}

}  // namespace morvane::hostsim
