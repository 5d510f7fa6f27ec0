// SPDX-License-Identifier: MIT
#include "morvane/exchange_text.h"

#include <algorithm>
#include <string_view>

#include "client_commands.h"
#include "morvane/exchange_story.h"
#include "morvane/visible_text.h"
#include "result_lines.h"

namespace morvane {

namespace {

// Puts observed exchanges and changes of the command file into text for a person to read.
// ExchangeLines builds the report of one exchange from its times, quoted texts and results, and
// takes the test program's line for the result from TestProgramLine, which is empty when there is
// none to show. CommandFileNotes works apart from these, on an earlier and a later view of the
// command file, and its caller keeps the `told` flag between calls.
constexpr std::size_t kShownChars = 200;

std::string After(const std::optional<long long>& ms, long long since) {
    return ms ? "+" + std::to_string(*ms - since) + " ms" : std::string("-");
}

}  // namespace

// The limit counts bytes. With a three-byte character at bytes 199 to 201, text[200] is a
// continuation byte, so the cut moves back to 199 and the whole character is left out.
std::string Shown(const std::string& text) {
    std::size_t cut = std::min(text.size(), kShownChars);
    // Never inside a character, whose first bytes alone would show as stray ones.
    for (int back = 0; back < 3 && cut > 0 && cut < text.size() &&
                       (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
         ++back) {
        --cut;
    }
    return VisibleText(std::string_view(text).substr(0, cut)) + (cut < text.size() ? "..." : "");
}

std::vector<std::string> CommandFileNotes(const FileView& had, const FileView& now, bool& told) {
    std::vector<std::string> notes;
    const auto written = [](const FileView& file) {
        return "command file written: \"" + FirstLineOf(file.head.substr(0, kShownChars)) + "\"";
    };
    // An empty file is not told yet: `told` stays false, so that a later call can quote the text
    // once it is there.
    if (now.present && !told && !now.head.empty()) {
        notes.push_back(written(now));
        told = true;
    }
    if (!now.present && had.present) {
        // A file that went before its text was told is quoted from the earlier view, so that the
        // removal does not stand alone.
        if (!told) {
            notes.push_back(written(had));
        }
        notes.push_back("command file removed");
        // The next command file is a new one to tell.
        told = false;
    }
    return notes;
}

std::string TestProgramLine(const ObservedExchange& exchange) {
    // Only for a result the caller surely got.
    if (!exchange.Finished() || !exchange.Certain()) {
        return {};
    }
    // Read as the host reads it: a text the host refuses is none the test program sends.
    const ClientCommandRow* row =
        exchange.parsed ? RowOfCommandNumber(CommandNumber(exchange.parsed->id)) : nullptr;
    if (row == nullptr) {
        return {};
    }
    PressInputs inputs;
    inputs.path = exchange.parsed->path;
    inputs.address = exchange.parsed->address;
    return ResultText(row->command, inputs, exchange.callerResult);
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
    if (e.incomplete) {
        text += ", seen only in part (the watch fell behind)";
    }
    if (!e.Finished()) {
        text += "\n  result: still under way when the watch ended\n";
        if (const std::string why = WhatHappened(e); !why.empty()) {
            text += "  why: " + why + "\n";
        }
        return VisibleText(text, LineEnds::Kept);
    }
    text += "\n  result " + e.ResultsText();
    const std::string line = TestProgramLine(e);
    if (!line.empty()) {
        text += ": " + line;
    }
    text += "\n";
    if (const std::string why = WhatHappened(e); !why.empty()) {
        text += "  why: " + why + "\n";
    }
    return VisibleText(text, LineEnds::Kept);
}

}  // namespace morvane
