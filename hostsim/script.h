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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::hostsim {

inline constexpr int kMaxLogicalAddress = 255;

struct Step {
    int address = 0;
    std::string message;
    std::vector<std::uint8_t> payload;

    bool operator==(const Step& other) const {
        return address == other.address && message == other.message && payload == other.payload;
    }
};

using Script = std::vector<Step>;

struct ScriptParse {
    bool ok = false;
    Script steps;
    int errorLine = 0;  // 1-based, when !ok
    std::string error;
};

ScriptParse ParseScriptList(std::string_view text);
ScriptParse ParseCsv(std::string_view text, int address);

std::string RenderScriptList(const Script& script);
// Well-formed XML of the whole script.
std::string RenderXml(const Script& script);

bool IsValidLogicalAddress(std::int64_t address);

}  // namespace morvane::hostsim
