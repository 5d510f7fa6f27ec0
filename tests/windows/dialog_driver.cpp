// SPDX-License-Identifier: MIT
// Drives a running TestMorvaneDll from outside, as a user would: finds its dialog, presses its
// buttons and reads its log box.
//   dialog_driver press    check the defaults, press every button, check each result line
//   dialog_driver about    open the About box from the system menu and close it
//   dialog_driver enter    press Enter in a path box (ends the program)
//   dialog_driver escape   press Escape in a path box (ends the program)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "resource.h"
#include "wait_for.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok:  " : "FAIL:", what.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++failures;
    }
}

// The window once it is shown and its dialog initialisation is over.
HWND WaitForWindow(const char* caption, int seconds) {
    HWND window = nullptr;
    const bool shown = morvane::test::WaitFor(
        [&] {
            window = ::FindWindowA(nullptr, caption);
            return window != nullptr && ::IsWindowVisible(window);
        },
        std::chrono::seconds(seconds));
    if (!shown) {
        return nullptr;
    }
    // Wine may show a dialog whose template says WS_VISIBLE before its initialisation has run;
    // a message sent to it is taken only once its thread waits for messages again.
    DWORD_PTR ignored = 0;
    return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL,
                                 static_cast<UINT>(seconds) * 1000, &ignored) != 0
               ? window
               : nullptr;
}

std::string TextOf(HWND window) {
    char text[1024] = "";
    ::SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void SetText(HWND window, const char* text) {
    ::SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Clicks a button and returns once its handler, library call included, has run.
std::string Press(HWND dialog, int id) {
    ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    return TextOf(::GetDlgItem(dialog, IDC_LOG));
}

void PressAll(HWND dialog) {
    Check(TextOf(dialog) == "TestMorvaneDll version 1.1", "caption");
    const struct {
        int id;
        const char* text;
    } defaults[] = {
        {IDC_LOAD_PATH, "C:\\mva\\Scripts\\testload.lst"},
        {IDC_SAVE_PATH, "C:\\mva\\Scripts\\testsave.lst"},
        {IDC_APPEND_PATH, "C:\\mva\\Scripts\\testappend.lst"},
        {IDC_XML_PATH, "C:\\mva\\Scripts\\testxml.xml"},
        {IDC_CSV_PATH, "C:\\mva\\Scripts\\testcsv.csv"},
        {IDC_LOGICAL_ADDRESS, ""},
        {IDC_LOG, ""},
    };
    for (const auto& box : defaults) {
        Check(TextOf(::GetDlgItem(dialog, box.id)) == box.text,
              "box " + std::to_string(box.id) + " holds \"" + box.text + "\"");
    }

    SetText(::GetDlgItem(dialog, IDC_LOGICAL_ADDRESS), "12abc");
    const struct {
        int id;
        const char* line;
    } presses[] = {
        {IDC_DLL_VERSION, "DLL software version = 1.00"},
        {IDC_CLOSE, "Close - Error code -2 [QOR_MORVANE_ACTION_NOT_ALLOWED]"},
        {IDC_OPEN, "Open = 0"},
        {IDC_SW_VERSION, "Qor Morvane software version = 01.02.03"},
        {IDC_FILE_LOAD, "Fileload C:\\mva\\Scripts\\testload.lst = 4"},
        {IDC_FILE_APPEND, "FileAppend C:\\mva\\Scripts\\testappend.lst = 6"},
        {IDC_CSV_IMPORT, "CSVImport C:\\mva\\Scripts\\testcsv.csv, la= 12 => 9"},
        {IDC_XML_EXPORT, "XMLExport C:\\mva\\Scripts\\testxml.xml = 9"},
        {IDC_FILE_SAVE, "FileSave C:\\mva\\Scripts\\testsave.lst = 9"},
        {IDC_CLEAR_ALL, "Clear All = 0"},
        {IDC_CLOSE, "Close = 0"},
        {IDC_OPEN, "Open = 0"},
    };
    for (const auto& press : presses) {
        const std::string line = Press(dialog, press.id);
        Check(line == press.line, "button " + std::to_string(press.id) + " shows \"" + line + "\"");
    }
}

BOOL CALLBACK FindVersionText(HWND child, LPARAM found) {
    if (TextOf(child) == "TestMorvaneDll Version 1.0") {
        *reinterpret_cast<bool*>(found) = true;
    }
    return TRUE;
}

void OpenAbout(HWND dialog) {
    ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = WaitForWindow("About TestMorvaneDll", 10);
    Check(about != nullptr, "the About box opens from system command 16");
    if (about == nullptr) {
        return;
    }
    bool found = false;
    ::EnumChildWindows(about, FindVersionText, reinterpret_cast<LPARAM>(&found));
    Check(found, "the About box shows \"TestMorvaneDll Version 1.0\"");
    ::PostMessageA(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    morvane::test::WaitFor([about] { return !::IsWindow(about); });
    Check(!::IsWindow(about), "OK closes the About box");
}

void PressKey(HWND dialog, WPARAM key) {
    HWND box = ::GetDlgItem(dialog, IDC_LOAD_PATH);
    ::PostMessageA(box, WM_KEYDOWN, key, 0);
    ::PostMessageA(box, WM_KEYUP, key, 0);
    morvane::test::WaitFor([dialog] { return !::IsWindow(dialog); });
    Check(!::IsWindow(dialog), "the key ends the dialog");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string phase = argc > 1 ? argv[1] : "";
    HWND dialog = WaitForWindow("TestMorvaneDll version 1.1", 120);
    Check(dialog != nullptr, "the dialog is up");
    if (dialog == nullptr) {
        return 1;
    }
    if (phase == "press") {
        PressAll(dialog);
    } else if (phase == "about") {
        OpenAbout(dialog);
    } else if (phase == "enter") {
        PressKey(dialog, VK_RETURN);
    } else if (phase == "escape") {
        PressKey(dialog, VK_ESCAPE);
    } else {
        std::printf("usage: dialog_driver press|about|enter|escape\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
