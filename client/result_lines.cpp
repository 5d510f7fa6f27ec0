// SPDX-License-Identifier: MIT
#include "result_lines.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/leading_decimal.h"
#include "morvane/utf8.h"

namespace morvane {

namespace {

// Lines are built at full length by ProgressFor and ResultFor, and Bounded then fits them to the
// buffer by shortening the path. This pointer is the one state they share: ShortenedPath steps
// through the path with it, so a front end with another encoding sets it before any line is
// formatted.
CharacterLength characterLength = Utf8CharacterLength;

// A line built whole, however long.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // An empty line or a formatting error (a negative length) leaves the text empty.
    if (length > 0) {
        // vsnprintf also writes a terminator, so one extra byte is made here and dropped again
        // below.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

// `path` without enough of its middle that `overflow` more bytes and the "..." marking the cut
// fit, never splitting a character: its head and its tail (the file's name) stay.
std::string ShortenedPath(std::string_view path, std::size_t overflow) {
    constexpr std::string_view kCut = "...";
    // Bytes of the path that may stay. A 300-byte path in "Fileload <path> = 4" makes 313 bytes
    // against a limit of 255, so overflow is 58 and keep is 239: up to 119 for the head, 120 for
    // the tail. With the three dots the line is 255 again.
    const std::size_t keep =
        path.size() > overflow + kCut.size() ? path.size() - overflow - kCut.size() : 0;
    std::size_t head = 0;
    while (head < path.size()) {
        // Counting at least 1 keeps the loop moving even if the length function returns 0.
        const std::size_t next = head + std::max<std::size_t>(1, characterLength(path, head));
        if (next > keep / 2) {
            break;
        }
        head = next;
    }
    // The tail starts at the first character start that leaves it short enough.
    std::size_t tail = head;
    // Starting at the head keeps the two parts from overlapping. With keep at 0 the tail runs to
    // the end and only the dots remain.
    while (tail < path.size() && path.size() - tail > keep - head) {
        tail += std::max<std::size_t>(1, characterLength(path, tail));
    }
    return std::string(path.substr(0, head)) + std::string(kCut) + std::string(path.substr(tail));
}

// Copies the line into the buffer; a line too long for it is built again around a shortened
// path (`build` makes the line for a given path).
template <class Build>
void Bounded(LineBuffer& line, std::string_view path, Build build) {
    std::string text = build(std::string(path));
    const std::size_t limit = line.size() - 1;
    if (text.size() > limit) {
        text = build(ShortenedPath(path, text.size() - limit));
    }
    // Shortening the path cannot help when the rest of the line is too long by itself, so the copy
    // is still held to the limit, which leaves one byte for the terminator.
    const std::size_t length = std::min(text.size(), limit);
    text.copy(line.data(), length);
    line[length] = '\0';
}

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
    const std::size_t length = Utf8SequenceLength(text, at);
    return length > 0 ? length : 1;
}

void SetLineCharacterLength(CharacterLength length) {
    // Null brings back the UTF-8 default, so the pointer can be called without a check.
    characterLength = length != nullptr ? length : Utf8CharacterLength;
}

const char* ResultCodeName(int code) {
    // 0 is shown as a success, never by its name.
    return code < 0 ? QorSLIMbusMVResultName(code) : nullptr;
}

std::int32_t AddressFromBox(std::string_view text) {
    return LeadingDecimal(text);
}

bool HasProgressLine(ClientCommand command) {
    return RowOf(command).shape != LineShape::DllVersion;
}

namespace {

std::string ProgressFor(ClientCommand command, const std::string& path, std::int32_t address) {
    const ClientCommandRow& lines = RowOf(command);
    switch (lines.shape) {
        case LineShape::Plain:
        // Table texts and paths are passed as arguments, never as the format, so a '%' in them is
        // printed as it stands.
        case LineShape::SwVersion: return Print("%s", lines.progress);
        case LineShape::Path: return Print("%s [%s] .....", lines.progress, path.c_str());
        case LineShape::CsvImport:
            return Print("CSV Import [%s] Logical Address %d  .....", path.c_str(),
                         static_cast<int>(address));
        case LineShape::DllVersion: break;
    }
    return {};
}

std::string ResultFor(ClientCommand command, const std::string& path, std::int32_t address,
                      int code) {
    const ClientCommandRow& lines = RowOf(command);
    // Failures come first because they look alike for every shape and leave out the path; the
    // version decoding below then sees only codes of 0 or more. A code of -8 has no name and gives
    // "Fileload - Error code -8 [Unknown error]".
    if (code < 0) {
        const char* name = ResultCodeName(code);
        return Print("%s - Error code %d [%s]", lines.errorLabel, code,
                     name != nullptr ? name : "Unknown error");
    }
    switch (lines.shape) {
        case LineShape::Plain: return Print("%s = %d", lines.label, code);
        case LineShape::Path: return Print("%s %s = %d", lines.label, path.c_str(), code);
        case LineShape::CsvImport:
            return Print("CSVImport %s, la= %d => %d", path.c_str(), static_cast<int>(address),
                         code);
        case LineShape::DllVersion:
            // The minor part is padded to two digits: 256 shows as 1.00 and 261 as 1.05.
            return Print("DLL software version = %d.%02d", code / 256, code % 256);
        case LineShape::SwVersion:
            // Each byte is printed in hexadecimal, so 0x010210 shows as 01.02.10, not 01.02.16.
            // Bits above the lowest 24 are not shown.
            return Print("Qor Morvane software version = %02x.%02x.%02x",
                         static_cast<unsigned>((code >> 16) & 0xFF),
                         static_cast<unsigned>((code >> 8) & 0xFF),
                         static_cast<unsigned>(code & 0xFF));
    }
    return {};
}

}  // namespace

void FormatProgressLine(ClientCommand command, const PressInputs& inputs, LineBuffer& line) {
    // Bounded may call this twice, the second time with the shortened path, so the path must come
    // from the parameter and not from inputs.
    Bounded(line, inputs.path,
            [&](const std::string& path) { return ProgressFor(command, path, inputs.address); });
}

void FormatResultLine(ClientCommand command, const PressInputs& inputs, int code,
                      LineBuffer& line) {
    Bounded(line, inputs.path, [&](const std::string& path) {
        return ResultFor(command, path, inputs.address, code);
    });
}

std::string ProgressText(ClientCommand command, const PressInputs& inputs) {
    return ProgressFor(command, std::string(inputs.path), inputs.address);
}

std::string ResultText(ClientCommand command, const PressInputs& inputs, int code) {
    return ResultFor(command, std::string(inputs.path), inputs.address, code);
}

}  // namespace morvane
