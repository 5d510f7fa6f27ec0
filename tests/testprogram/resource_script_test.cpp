// SPDX-License-Identifier: MIT
// The Windows resource script and the dialog tables of the other front ends describe the same
// dialogs: every control with the same id, kind, text, place and visibility, in the same order.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_layout.h"
#include "resource_texts.h"

namespace {

namespace layout = morvane::dialog;

// The numbers of resource.h and the system's own ids used in the script.
std::map<std::string, int> Symbols() {
    std::map<std::string, int> symbols = {{"IDOK", 1}, {"IDCANCEL", 2}, {"IDC_STATIC", -1}};
    const std::string header = std::string(kResourceHeader);
    const std::regex define(R"(#define\s+(\w+)\s+(0x[0-9A-Fa-f]+|\d+))");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it) {
        symbols[(*it)[1]] = std::stoi((*it)[2], nullptr, 0);
    }
    return symbols;
}

struct ScriptDialog {
    layout::DialogRect size{};
    std::string caption;
    std::vector<layout::Control> controls;
    std::vector<std::string> texts;  // the controls' texts, owned here
};

ScriptDialog ParseDialog(const std::string& script, const std::string& name) {
    static const std::map<std::string, layout::ControlKind> kinds = {
        {"DEFPUSHBUTTON", layout::ControlKind::DefaultPushButton},
        {"PUSHBUTTON", layout::ControlKind::PushButton},
        {"EDITTEXT", layout::ControlKind::EditBox},
        {"LTEXT", layout::ControlKind::StaticText},
        {"ICON", layout::ControlKind::Icon},
    };
    const auto symbols = Symbols();
    ScriptDialog dialog;
    std::istringstream lines(script);
    std::string line;
    bool inside = false;
    const std::regex header("^" + name + R"(\s+DIALOG(EX)?\s+0,\s*0,\s*(\d+),\s*(\d+))");
    const std::regex caption(R"--(^CAPTION\s+"([^"]*)")--");
    // KIND ["text", | ICON_NAME,] ID, x, y, w, h [, styles]
    const std::regex control(
        R"--(^\s+(\w+)\s+(?:"([^"]*)",\s*|(\w+),\s*)?(\w+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)(.*)$)--");
    // CONTROL ICON_NAME, ID, "Static", SS_ICON..., x, y, w, h
    const std::regex iconStatement(
        R"--(^\s+CONTROL\s+(\w+),\s*(\w+),\s*"Static",\s*SS_ICON[^,]*,\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*$)--");
    std::smatch match;
    dialog.texts.reserve(64);
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, header)) {
            inside = true;
            dialog.size = {0, 0, std::stoi(match[2]), std::stoi(match[3])};
        } else if (inside && std::regex_search(line, match, caption)) {
            dialog.caption = match[1];
        } else if (inside && line == "END") {
            break;
        } else if (inside && std::regex_match(line, match, iconStatement)) {
            // The tables know an icon control by its id and show no text for it.
            dialog.texts.emplace_back();
            layout::Control parsed{};
            parsed.id = symbols.at(match[1]);
            parsed.kind = layout::ControlKind::Icon;
            parsed.text = dialog.texts.back().c_str();
            parsed.rect = {std::stoi(match[3]), std::stoi(match[4]), std::stoi(match[5]),
                           std::stoi(match[6])};
            dialog.controls.push_back(parsed);
        } else if (inside && std::regex_match(line, match, control)) {
            const std::string kind = match[1];
            // An ICON control names its icon where other controls have their text; the tables
            // know it by the icon's id.
            const bool iconControl = kind == "ICON";
            dialog.texts.push_back(iconControl ? "" : std::string(match[2]));
            layout::Control parsed{};
            parsed.id = symbols.at(iconControl ? std::string(match[3]) : std::string(match[4]));
            parsed.kind = kinds.at(kind);
            parsed.text = dialog.texts.back().c_str();
            parsed.rect = {std::stoi(match[5]), std::stoi(match[6]), std::stoi(match[7]),
                           std::stoi(match[8])};
            parsed.hidden = std::string(match[9]).find("NOT WS_VISIBLE") != std::string::npos;
            dialog.controls.push_back(parsed);
        }
    }
    return dialog;
}

void ExpectSame(const ScriptDialog& script, const layout::DialogTemplate& table) {
    EXPECT_EQ(script.caption, table.caption);
    EXPECT_EQ(script.size.width, table.size.width);
    EXPECT_EQ(script.size.height, table.size.height);
    ASSERT_EQ(script.controls.size(), table.controlCount);
    for (std::size_t i = 0; i < table.controlCount; ++i) {
        const layout::Control& a = script.controls[i];
        const layout::Control& b = table.controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " \"" + b.text + "\"");
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_STREQ(a.text, b.text);
        EXPECT_EQ(a.rect.x, b.rect.x);
        EXPECT_EQ(a.rect.y, b.rect.y);
        EXPECT_EQ(a.rect.width, b.rect.width);
        EXPECT_EQ(a.rect.height, b.rect.height);
        EXPECT_EQ(a.hidden, b.hidden);
    }
}

TEST(ResourceScript, MainDialogMatchesTheTable) {
    ExpectSame(ParseDialog(std::string(kResourceScript), "IDD_TESTMORVANEDLL_DIALOG"),
               layout::kMainDialog);
}

TEST(ResourceScript, AboutBoxMatchesTheTable) {
    ExpectSame(ParseDialog(std::string(kResourceScript), "IDD_ABOUTBOX"), layout::kAboutDialog);
}

TEST(ResourceScript, AboutItemTextMatches) {
    const std::string script = std::string(kResourceScript);
    EXPECT_NE(script.find(std::string("IDS_ABOUTBOX    \"") + layout::kAboutMenuText + "\""),
              std::string::npos);
}

}  // namespace
