// SPDX-License-Identifier: MIT
#include "host_model.h"

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/command_parser.h"
#include "path_mapping.h"

namespace morvane::hostsim {

namespace {

// Carries out one command text against a session flag and a script, and gives back a result code
// with a message. Execute parses the text, answers Open and GetSWVersion ahead of the session
// check, then maps the path and passes file commands to the loader, the CSV importer or the
// writer. Input is read and parsed in full before the script is touched, so a refused file leaves
// it unchanged. Follow makes only the state changes of an answer decided elsewhere and opens no
// files.
std::string Steps(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " step" : " steps");
}

// The script's size doubles as the result code, where negative values mean failure, so it must fit
// an int.
int Count(std::size_t count) {
    return static_cast<int>(count);
}

}  // namespace

Outcome HostModel::Execute(std::string_view commandText) {
    const ParseOutcome parsed = ParseCommandText(commandText);
    if (!parsed.command) {
        return {QOR_MORVANE_INVALID_VALUE, "invalid command: " + parsed.error};
    }
    const ParsedCommand& command = *parsed.command;
    if (command.id == CommandId::Open) {
        // Opening an open session succeeds again, and the script is kept.
        sessionOpen_ = true;
        return {QOR_MORVANE_OK, "session open"};
    }
    if (command.id == CommandId::GetSWVersion) {
        return {kStandInVersion, "Morvane stand-in host 1.2.3"};
    }
    if (!sessionOpen_) {
        return {QOR_MORVANE_ACTION_NOT_ALLOWED, "no session: send Open first"};
    }
    const std::string path = MapHostPath(command.path, driveRoot_);
    switch (command.id) {
        // Close leaves the script in place, so the next Open finds the same steps.
        case CommandId::Close: sessionOpen_ = false; return {QOR_MORVANE_OK, "session closed"};
        case CommandId::FileClearAll: script_.clear(); return {QOR_MORVANE_OK, "script cleared"};
        case CommandId::FileLoad: return LoadInto(path, false);
        case CommandId::FileAppend: return LoadInto(path, true);
        case CommandId::FileCSVImport: return ImportCsv(path, command.address);
        case CommandId::FileSave: return WriteOut(path, ScriptListText(script_), "saved");
        case CommandId::FileXMLExport: return WriteOut(path, XmlText(script_), "exported");
        // Both are answered above. Listing them instead of using a default lets a compiler that
        // checks enum switches point out a new command without a case.
        case CommandId::Open:
        case CommandId::GetSWVersion: break;
    }
    return {QOR_MORVANE_INVALID_VALUE, "unhandled command"};
}

void HostModel::Follow(std::string_view commandText, int code) {
    const ParseOutcome parsed = ParseCommandText(commandText);
    // A replayed FileLoad answered with 12 stops here, and one answered with 0 falls to the
    // default case below: neither changes the script, since the steps are not read.
    if (!parsed.command || code != QOR_MORVANE_OK) {
        return;
    }
    switch (parsed.command->id) {
        case CommandId::Open: sessionOpen_ = true; break;
        case CommandId::Close: sessionOpen_ = false; break;
        case CommandId::FileClearAll: script_.clear(); break;
        default: break;
    }
}

Outcome HostModel::ReadInput(const std::string& path, std::string& text) {
    ReadResult read = files_.Read(path, kInputFileLimit);
    switch (read.status) {
        case ReadStatus::Ok: text = std::move(read.text); return {QOR_MORVANE_OK, {}};
        case ReadStatus::TooLarge:
            // The shift turns bytes back into MiB: 64 << 20 is shown as 64.
            return {QOR_MORVANE_INVALID_VALUE,
                    path + " is larger than " + std::to_string(kInputFileLimit >> 20) + " MiB"};
        case ReadStatus::Refused:
            return {QOR_MORVANE_FILE_WRITE_ERROR, path + " is an exchange file"};
        // The remaining failures share one code; only the words from Describe tell them apart.
        default:
            return {QOR_MORVANE_NOT_FOUND, "cannot read " + path + ": " + Describe(read.status)};
    }
}

Outcome HostModel::LoadInto(const std::string& path, bool append) {
    std::string text;
    if (Outcome refused = ReadInput(path, text); refused.code != QOR_MORVANE_OK) {
        return refused;
    }
    ScriptParse parsed = ParseScriptList(text);
    std::string().swap(text);  // the file's text goes before the script grows
    if (!parsed.ok) {
        return {QOR_MORVANE_INVALID_VALUE,
                path + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error};
    }
    // Taken before the move below, which may empty parsed.steps. The message needs the file's own
    // count, the result the whole script's: appending 3 steps to 5 returns 8 and says "appended 3
    // steps, script has 8 steps".
    const std::size_t added = parsed.steps.size();
    if (append) {
        script_.Append(parsed.steps);
    } else {
        script_ = std::move(parsed.steps);
    }
    return {Count(script_.size()), (append ? "appended " : "loaded ") + Steps(added) +
                                       ", script has " + Steps(script_.size())};
}

Outcome HostModel::ImportCsv(const std::string& path, int address) {
    // Checked before the file is read, so a bad address is reported even when the file is missing
    // too.
    if (!IsValidLogicalAddress(address)) {
        return {QOR_MORVANE_INVALID_VALUE, "logical address must be 0 to 255"};
    }
    std::string text;
    if (Outcome refused = ReadInput(path, text); refused.code != QOR_MORVANE_OK) {
        return refused;
    }
    ScriptParse parsed = ParseCsv(text, address);
    std::string().swap(text);
    if (!parsed.ok) {
        return {QOR_MORVANE_INVALID_VALUE,
                path + " line " + std::to_string(parsed.errorLine) + ": " + parsed.error};
    }
    // Unlike FileLoad, an import adds to the steps already there; importing the same file twice
    // doubles them.
    script_.Append(parsed.steps);
    return {Count(script_.size()), "imported " + Steps(parsed.steps.size()) + " for address " +
                                       std::to_string(address) + ", script has " +
                                       Steps(script_.size())};
}

Outcome HostModel::WriteOut(const std::string& path, const TextProducer& text, const char* what) {
    // The write is durable, so success is reported only after the text has reached the disk. The
    // store answers with a bare bool, so an exchange file and a failed write give the same code
    // and message.
    if (path.empty() || !files_.Write(path, text, true)) {
        return {QOR_MORVANE_FILE_WRITE_ERROR, "cannot write " + path};
    }
    return {Count(script_.size()), std::string(what) + " " + Steps(script_.size()) + " to " + path};
}

}  // namespace morvane::hostsim
