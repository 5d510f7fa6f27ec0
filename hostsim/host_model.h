// SPDX-License-Identifier: MIT
// What the stand-in host does with one command: a session, a script, and the files the script
// is loaded from and written to.
//
// Results: Open, Close and FileClearAll give 0; GetSWVersion the stand-in's packed version;
// FileLoad, FileAppend and the CSV import the number of steps in the script afterwards; FileSave
// and FileXMLExport the number of steps written. Failures: -1 input file missing, -2 no session
// (every command but Open and GetSWVersion needs one), -3 output not writable, -7 a malformed
// command text, list or CSV file, or a logical address outside 0..255. An input that is not a
// regular file, or cannot be read whole, is -1 and leaves the script as it was; one larger than
// kInputFileLimit is -7 without being read; an exchange file named as input or output is -3.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "file_store.h"
#include "script.h"

namespace morvane::hostsim {

// The stand-in's own version, 1.2.3, packed the way GetSWVersion answers it.
inline constexpr int kStandInVersion = (1 << 16) | (2 << 8) | 3;

// Script list and CSV files larger than this are refused unread: 64 MiB, about two million steps.
inline constexpr std::size_t kInputFileLimit = std::size_t{64} << 20;

struct Outcome {
    int code;
    std::string message;  // one line for people: the status file's second line
};

class HostModel {
public:
    HostModel(FileStore& files, std::string driveRoot)
        : files_(files), driveRoot_(std::move(driveRoot)) {}

    Outcome Execute(std::string_view commandText);
    // A command answered `code` without being carried out (a replayed or forced answer): an
    // Open, Close or FileClearAll that succeeded leaves the session and the script where the real
    // host's would be, so that later commands are answered as the real host would answer them.
    void Follow(std::string_view commandText, int code);

    bool sessionOpen() const { return sessionOpen_; }
    const Script& script() const { return script_; }

private:
    // The file's text, or the outcome that refuses it.
    Outcome ReadInput(const std::string& path, std::string& text);
    Outcome LoadInto(const std::string& path, bool append);
    Outcome ImportCsv(const std::string& path, int address);
    Outcome WriteOut(const std::string& path, const TextProducer& text, const char* what);

    FileStore& files_;
    std::string driveRoot_;
    bool sessionOpen_ = false;
    Script script_;
};

}  // namespace morvane::hostsim
