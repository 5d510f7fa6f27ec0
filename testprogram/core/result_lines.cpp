/*
 * Turns a command, its inputs and the library's return code into display text in a buffer the
 * caller owns. Both formatters look up the command's row with RowOf; the row's shape picks the
 * format and the row supplies labels. Negative codes bypass the shape and share one error format.
 * Nothing is kept between calls.
 */
#include "result_lines.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/leading_decimal.h"

namespace morvane {

namespace {

// vsnprintf cuts a line that would not fit; a failed format leaves an empty line.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Print(LineBuffer& line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Only a failed format returns a negative value; a line that was cut returns the length it
    // needed, so its text stays.
    if (std::vsnprintf(line.data(), line.size(), format, args) < 0) {
        line[0] = '\0';
    }
    va_end(args);
}

}  // namespace

const char* ResultCodeName(int code) {
    // 0 is shown as a success, never by its name.
    return code < 0 ? QorSLIMbusMVResultName(code) : nullptr;
}

std::int32_t AddressFromBox(std::string_view text) {
    return LeadingDecimal(text);
}

// Must agree with the shape for which FormatProgressLine writes an empty line.
bool HasProgressLine(DialogCommand command) {
    return RowOf(command).shape != LineShape::DllVersion;
}

void FormatProgressLine(DialogCommand command, const PressInputs& inputs, LineBuffer& line) {
    const DialogCommandRow& lines = RowOf(command);
    // The copy gives %s the terminated string it needs.
    const std::string path(inputs.path);
    switch (lines.shape) {
        case LineShape::Plain:
        case LineShape::SwVersion: Print(line, "%s", lines.progress); break;
        case LineShape::Path: Print(line, "%s [%s] .....", lines.progress, path.c_str()); break;
        case LineShape::CsvImport:
            Print(line, "CSV Import [%s] Logical Address %d  .....", path.c_str(),
                  static_cast<int>(inputs.address));
            break;
        case LineShape::DllVersion: line[0] = '\0'; break;
    }
}

void FormatResultLine(DialogCommand command, const PressInputs& inputs, int code, LineBuffer& line) {
    const DialogCommandRow& lines = RowOf(command);
    // Tested before the shape, so the version formats below never split a negative code.
    if (code < 0) {
        const char* name = ResultCodeName(code);
        // ResultCodeName can return nullptr, which %s must not receive.
        Print(line, "%s - Error code %d [%s]", lines.errorLabel, code,
              name != nullptr ? name : "Unknown error");
        return;
    }
    const std::string path(inputs.path);
    switch (lines.shape) {
        case LineShape::Plain: Print(line, "%s = %d", lines.label, code); break;
        case LineShape::Path: Print(line, "%s %s = %d", lines.label, path.c_str(), code); break;
        case LineShape::CsvImport:
            Print(line, "CSVImport %s, la= %d => %d", path.c_str(),
                  static_cast<int>(inputs.address), code);
            break;
        case LineShape::DllVersion:
            // The low byte is printed in decimal with at least two digits: 261 is 1 * 256 + 5 and
            // shows as 1.05.
            Print(line, "DLL software version = %d.%02d", code / 256, code % 256);
            break;
        case LineShape::SwVersion:
            // One byte per part in hexadecimal, so 0x010A03 shows as 01.0a.03; bits above the low
            // 24 are dropped.
            Print(line, "Qor Morvane software version = %02x.%02x.%02x",
                  static_cast<unsigned>((code >> 16) & 0xFF),
                  static_cast<unsigned>((code >> 8) & 0xFF), static_cast<unsigned>(code & 0xFF));
            break;
    }
}

}  // namespace morvane
