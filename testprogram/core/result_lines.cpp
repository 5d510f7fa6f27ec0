#include "result_lines.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "morvane/leading_decimal.h"

namespace morvane {

namespace {

// Indexed by the negated result code; 0 is shown as a success, never by its name.
constexpr const char* kCodeNames[] = {
    "QOR_MORVANE_OK",
    "QOR_MORVANE_NOT_FOUND",
    "QOR_MORVANE_ACTION_NOT_ALLOWED",
    "QOR_MORVANE_FILE_WRITE_ERROR",
    "QOR_MORVANE_FILE_READ_ERROR",
    "QOR_MORVANE_XML_TRANSLATION_ERROR",
    "QOR_MORVANE_COMMAND_BUSY",
    "QOR_MORVANE_INVALID_VALUE",
};
constexpr int kLowestNamedCode = -7;

// How a command's lines are built.
enum class LineShape {
    Plain,       // fixed progress line, success "<label> = <code>"
    Path,        // progress "<verb> [<path>] .....", success "<label> <path> = <code>"
    CsvImport,   // path and logical address in both lines
    DllVersion,  // no progress line, success decodes major.minor
    SwVersion,   // success decodes three packed bytes
};

struct CommandLines {
    LineShape shape;
    const char* progress;  // the whole line, or the verb before the path
    const char* label;     // the success line's word
    const char* errorLabel;
};

const CommandLines& LinesOf(TestCommand command) {
    static const CommandLines kOpen{LineShape::Plain, "Opening ....", "Open", "Open"};
    static const CommandLines kClose{LineShape::Plain, "Closing ....", "Close", "Close"};
    static const CommandLines kDll{LineShape::DllVersion, "", "", "GetDLLVersion"};
    static const CommandLines kSw{LineShape::SwVersion, "Getting Morvane SW version ....", "",
                                  "GetSWVersion"};
    static const CommandLines kClear{LineShape::Plain, "Clearing All ....", "Clear All",
                                     "Clear All"};
    static const CommandLines kLoad{LineShape::Path, "Loading", "Fileload", "Fileload"};
    static const CommandLines kSave{LineShape::Path, "Saving", "FileSave", "FileSave"};
    static const CommandLines kAppend{LineShape::Path, "Append", "FileAppend", "FileAppend"};
    static const CommandLines kCsv{LineShape::CsvImport, "", "", "CSVImport"};
    static const CommandLines kXml{LineShape::Path, "XML Export", "XMLExport", "XMLExport"};
    switch (command) {
        case TestCommand::Open: return kOpen;
        case TestCommand::Close: return kClose;
        case TestCommand::DllVersion: return kDll;
        case TestCommand::SwVersion: return kSw;
        case TestCommand::ClearAll: return kClear;
        case TestCommand::FileLoad: return kLoad;
        case TestCommand::FileSave: return kSave;
        case TestCommand::FileAppend: return kAppend;
        case TestCommand::CsvImport: return kCsv;
        case TestCommand::XmlExport: return kXml;
    }
    return kOpen;
}

// vsnprintf cuts a line that would not fit; a failed format leaves an empty line.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Print(LineBuffer& line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(line.data(), line.size(), format, args) < 0) {
        line[0] = '\0';
    }
    va_end(args);
}

}  // namespace

const char* ResultCodeName(int code) {
    if (code < kLowestNamedCode || code >= 0) {
        return nullptr;
    }
    return kCodeNames[-code];
}

std::int32_t AddressFromBox(std::string_view text) {
    return LeadingDecimal(text);
}

bool HasProgressLine(TestCommand command) {
    return LinesOf(command).shape != LineShape::DllVersion;
}

void FormatProgressLine(TestCommand command, const PressInputs& inputs, LineBuffer& line) {
    const CommandLines& lines = LinesOf(command);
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

void FormatResultLine(TestCommand command, const PressInputs& inputs, int code, LineBuffer& line) {
    const CommandLines& lines = LinesOf(command);
    if (code < 0) {
        const char* name = ResultCodeName(code);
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
            Print(line, "DLL software version = %d.%02d", code / 256, code % 256);
            break;
        case LineShape::SwVersion:
            Print(line, "Qor Morvane software version = %02x.%02x.%02x",
                  static_cast<unsigned>((code >> 16) & 0xFF),
                  static_cast<unsigned>((code >> 8) & 0xFF), static_cast<unsigned>(code & 0xFF));
            break;
    }
}

}  // namespace morvane
