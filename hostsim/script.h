// SPDX-License-Identifier: MIT
// The stand-in host's script: an ordered list of SLIMbus message steps, and the text formats it
// is read from and written to.
//
// Script list (.lst), one step per line:   ADDRESS,MESSAGE[,PAYLOAD]
// CSV import (.csv), one step per row:     MESSAGE[,PAYLOAD]   (address given with the command)
//   ADDRESS  SLIMbus logical address, decimal 0..255
//   MESSAGE  a message name: a letter or '_' followed by letters, digits or '_'
//   PAYLOAD  hexadecimal bytes separated by blanks, e.g. "01 A0 FF"; may be empty
// Blank lines and lines starting with '#' are ignored. A CSV file may start with the header row
// "message,payload". Line ends may be LF or CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane::hostsim {

inline constexpr int kMaxLogicalAddress = 255;

// One step, as a value.
struct Step {
    int address = 0;
    std::string message;
    std::vector<std::uint8_t> payload;

    bool operator==(const Step& other) const {
        return address == other.address && message == other.message && payload == other.payload;
    }
};

// The steps, packed: a million steps take about 16 MB and their payload bytes, since a client may
// load scripts far larger than anything typed by hand. Message names are stored once each.
class Script {
public:
    Script() = default;
    Script(std::initializer_list<Step> steps);

    void Add(int address, std::string_view message, const std::uint8_t* payload,
             std::size_t payloadSize);
    void Add(const Step& step) {
        Add(step.address, step.message, step.payload.data(), step.payload.size());
    }
    void Append(const Script& other);
    void clear();

    std::size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }
    int AddressAt(std::size_t i) const { return steps_[i].address; }
    const std::string& MessageAt(std::size_t i) const { return messages_[steps_[i].message]; }
    const std::uint8_t* PayloadAt(std::size_t i) const {
        return payload_.data() + steps_[i].payloadStart;
    }
    std::size_t PayloadSizeAt(std::size_t i) const { return steps_[i].payloadSize; }

    bool operator==(const Script& other) const;

private:
    struct Packed {
        std::uint32_t message;
        std::uint32_t payloadStart;
        std::uint32_t payloadSize;
        std::uint8_t address;
    };
    std::uint32_t MessageIndex(std::string_view message);

    std::vector<Packed> steps_;
    std::vector<std::uint8_t> payload_;
    std::vector<std::string> messages_;
    std::unordered_map<std::string, std::uint32_t> messageIndex_;
};

struct ScriptParse {
    bool ok = false;
    Script steps;
    int errorLine = 0;  // 1-based, when !ok
    std::string error;
};

ScriptParse ParseScriptList(std::string_view text);
ScriptParse ParseCsv(std::string_view text, int address);

// A file's text, piece by piece: each call appends the next piece to `out` and returns false
// when the text is complete. Large outputs are written without ever being held whole.
using TextProducer = std::function<bool(std::string& out)>;

TextProducer ScriptListText(const Script& script);
// Well-formed XML of the whole script, its elements written by pugixml.
TextProducer XmlText(const Script& script);

// The whole text of a producer, for small scripts and tests.
std::string Collect(const TextProducer& produce);
inline std::string RenderScriptList(const Script& script) {
    return Collect(ScriptListText(script));
}
inline std::string RenderXml(const Script& script) {
    return Collect(XmlText(script));
}

bool IsValidLogicalAddress(std::int64_t address);

}  // namespace morvane::hostsim
