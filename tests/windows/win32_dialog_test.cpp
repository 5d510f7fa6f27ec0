// SPDX-License-Identifier: MIT
// The Win32 dialogs in-process, with a fake library: a thread timer plays the user inside the
// dialog's own modal loop, step by step.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_layout.h"
#include "fake_library.h"
#include "resource.h"
#include "test_dialog.h"

namespace {

namespace layout = morvane::dialog;
using morvane::test::FakeLibrary;

// Runs each step on a timer tick until it returns true, then the next; the last step must end
// the dialog.
class ScriptedUser {
public:
    // The timer belongs to no window, so its ticks come through the message queue of the thread
    // that builds the user. They run when a loop on that thread dispatches them, here the one
    // inside DoModal, so build the user before calling DoModal and on the same thread.
    explicit ScriptedUser(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        // Tick is handed no pointer to the object, so this static is its way back to the user; one
        // user at a time can be served.
        current = this;
        // With a null window the system ignores the id passed and returns a fresh one, which the
        // destructor needs to stop the timer.
        timer_ = ::SetTimer(nullptr, 0, 20, &ScriptedUser::Tick);
    }
    // A tick already queued can still arrive after KillTimer, so `current` is cleared too and Tick
    // returns on null.
    ~ScriptedUser() {
        ::KillTimer(nullptr, timer_);
        current = nullptr;
    }
    bool finished() const { return next_ == steps_.size(); }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ScriptedUser* user = current;
        // A tick is dropped, not queued, while a step is still running; the next one comes about
        // 20 ms later.
        if (user == nullptr || user->busy_ || user->finished()) {
            return;
        }
        user->busy_ = true;  // a step may run a nested modal loop that ticks too
        // A step that returns false leaves `next_` alone and runs again at the next tick. That is
        // how a step waits for a window to appear or go.
        if (user->steps_[user->next_]()) {
            ++user->next_;
        }
        user->busy_ = false;
    }

    static ScriptedUser* current;
    std::vector<std::function<bool()>> steps_;
    // Index of the step to run next; equal to steps_.size() once the last step has returned true.
    std::size_t next_ = 0;
    bool busy_ = false;
    UINT_PTR timer_ = 0;
};
ScriptedUser* ScriptedUser::current = nullptr;

// Looked up by exact title at each use, because the steps are written before DoModal has created
// the window.
HWND Dialog() {
    return ::FindWindowA(nullptr, "TestMorvaneDll version 1.1");
}

// Holds at most 1023 characters and cuts off longer text; the buffer starts empty, so a window
// without text gives "".
std::string TextOf(HWND window) {
    char text[1024] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string LogText() {
    return TextOf(::GetDlgItem(Dialog(), IDC_LOG));
}

// The keys are posted, not sent, so that they pass through the dialog's message loop, where Escape
// and Enter become dialog commands. A sent key would go straight to the edit box and close
// nothing. The focus is set first so that the keys belong to the box.
void PressKeyInPathBox(WPARAM key) {
    HWND box = ::GetDlgItem(Dialog(), IDC_LOAD_PATH);
    ::SetFocus(box);
    ::PostMessageA(box, WM_KEYDOWN, key, 0);
    ::PostMessageA(box, WM_KEYUP, key, 0);
}

// Sets the flag at `found` when a child shows the About box's version text.
BOOL CALLBACK MarkVersionText(HWND child, LPARAM found) {
    if (TextOf(child) == "TestMorvaneDll Version 1.0") {
        *reinterpret_cast<bool*>(found) = true;
    }
    // TRUE goes on to the next child. The flag is set but not cleared here, so a later child with
    // other text cannot undo a match.
    return TRUE;
}

class Win32Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test left in the fake's static state; -6 is the answer the button
        // test then expects in its result lines.
        FakeLibrary::Reset(-6);
        // Lets the fake read the log line while a call is running; the button test compares that
        // text with the progress line.
        FakeLibrary::currentlyShown = LogText;
    }
};

TEST_F(Win32Dialog, EveryButtonCallsItsFunctionShowingTheProgressLineDuringTheCall) {
    CTestDialog dialog(FakeLibrary::Table());
    // Counts the buttons pressed, so that a control table that is too short cannot pass unnoticed.
    std::size_t pressed = 0;
    ScriptedUser user({[&] {
                           for (const auto& button : morvane::kDialogControls) {
                               HWND d = Dialog();
                               ::SetWindowTextA(::GetDlgItem(d, IDC_LOGICAL_ADDRESS), "12abc");
                               if (button.pathBoxId != layout::kNoId) {
                                   ::SetWindowTextA(::GetDlgItem(d, button.pathBoxId), "p,1");
                               }
                               // Cleared for each button, so that a size of 1 below means this
                               // click made exactly one call. The click is sent, not posted, so
                               // the command has finished when the next line runs.
                               FakeLibrary::calls.clear();
                               ::SendMessageA(::GetDlgItem(d, button.buttonId), BM_CLICK, 0, 0);
                               ++pressed;
                               // Without exactly one call calls[0] may not exist, so the loop
                               // moves on to the next button. An ASSERT macro cannot be used here:
                               // it returns without a value, and a step must return bool.
                               if (FakeLibrary::calls.size() != 1) {
                                   ADD_FAILURE() << "button " << button.buttonId;
                                   continue;
                               }
                               const auto& call = FakeLibrary::calls[0];
                               const bool hasPath = button.pathBoxId != layout::kNoId;
                               // The address box holds "12abc" for every button. A button that
                               // uses it must pass 12, the digits before the first letter; a
                               // button without an address box must pass 0.
                               const int address = button.addressBoxId != layout::kNoId ? 12 : 0;
                               EXPECT_EQ(call.path, hasPath ? "p,1" : "");
                               EXPECT_EQ(call.address, address);
                               const morvane::PressInputs inputs{hasPath ? "p,1" : "", address};
                               morvane::LineBuffer line{};
                               // For a command without a progress line, what was shown during the
                               // call is left unchecked.
                               if (morvane::HasProgressLine(button.command)) {
                                   morvane::FormatProgressLine(button.command, inputs, line);
                                   EXPECT_EQ(call.shownDuringCall, line.data());
                               }
                               // The same buffer is used again: by now the result line, with the
                               // fake's -6, must have replaced the progress line in the dialog.
                               morvane::FormatResultLine(button.command, inputs, -6, line);
                               EXPECT_EQ(LogText(), line.data());
                           }
                           return true;
                       },
                       [] {
                           PressKeyInPathBox(VK_ESCAPE);
                           return true;
                       }});
    // The steps run inside this call, which returns when the posted Escape has closed the dialog.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Fails if the dialog closed before the script reached its end, which would leave checks
    // inside the steps unrun.
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(pressed, 10u);
}

// A path pasted with characters the code page lacks: nothing is sent (a best fit would name
// another file), and the command's -7 line is shown. A plain path goes as typed.
TEST_F(Win32Dialog, APathOutsideTheCodePageSendsNothing) {
    CTestDialog dialog(FakeLibrary::Table());
    std::vector<std::string> logs;
    ScriptedUser user(
        {[&] {
             HWND d = Dialog();
             // On a Western code page a best fit would turn the first path into testsave.lst, the
             // second into testload.lst and the third into x.lst, all plausible names of other
             // files. The fourth has characters with no near match.
             for (const wchar_t* path :
                  {L"C:\\mva\\Scripts\\t\u0117stsave.lst", L"C:\\mva\\Scripts\\test\u0142oad.lst",
                   L"C:\\mva\\Scripts\\x\uFF0Elst", L"C:\\mva\\Scripts\\\u65E5\u672C.lst"}) {
                 ::SetWindowTextW(::GetDlgItem(d, IDC_SAVE_PATH), path);
                 ::SendMessageA(::GetDlgItem(d, IDC_FILE_SAVE), BM_CLICK, 0, 0);
                 logs.push_back(LogText());
             }
             ::SetWindowTextW(::GetDlgItem(d, IDC_SAVE_PATH), L"C:\\mva\\Scripts\\testsave.lst");
             // An answer other than the fixture's -6, so that the last log line can be told to
             // come from this one accepted press.
             FakeLibrary::answer = 4;
             ::SendMessageA(::GetDlgItem(d, IDC_FILE_SAVE), BM_CLICK, 0, 0);
             logs.push_back(LogText());
             return true;
         },
         [] {
             PressKeyInPathBox(VK_ESCAPE);
             return true;
         }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The -7 cannot be the fake's answer, which is -6 at that time, so the line must come from the
    // dialog's side.
    const std::string refused = "FileSave - Error code -7 [QOR_MORVANE_INVALID_VALUE]";
    EXPECT_EQ(logs, (std::vector<std::string>{refused, refused, refused, refused,
                                              "FileSave C:\\mva\\Scripts\\testsave.lst = 4"}));
    // Five presses, one call: the four refused paths left no trace in the fake. The check is fatal
    // because the next line indexes the list.
    ASSERT_EQ(FakeLibrary::calls.size(), 1u);
    EXPECT_EQ(FakeLibrary::calls[0].path, "C:\\mva\\Scripts\\testsave.lst");
}

// A long path keeps the result on the log line.
TEST_F(Win32Dialog, ALongPathKeepsTheResultOnTheLine) {
    CTestDialog dialog(FakeLibrary::Table());
    // 15 + 281 + 4 = 300 characters, more than the classic Windows MAX_PATH of 260.
    const std::string path = "C:\\mva\\Scripts\\" + std::string(281, 'c') + ".lst";
    std::string log;
    ScriptedUser user({[&] {
                           HWND d = Dialog();
                           ::SetWindowTextA(::GetDlgItem(d, IDC_LOAD_PATH), path.c_str());
                           FakeLibrary::answer = 4;
                           ::SendMessageA(::GetDlgItem(d, IDC_FILE_LOAD), BM_CLICK, 0, 0);
                           // Read inside the step, since the window is gone once DoModal returns.
                           log = LogText();
                           return true;
                       },
                       [] {
                           PressKeyInPathBox(VK_ESCAPE);
                           return true;
                       }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(FakeLibrary::calls.size(), 1u);
    // The library gets all 300 characters; the shortening concerns the log line alone.
    EXPECT_EQ(FakeLibrary::calls[0].path, path);
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(log.rfind("Fileload C:\\mva\\Scripts\\ccc", 0), 0u) << log;
    EXPECT_NE(log.find("..."), std::string::npos) << log;
    // The last eight characters are the path's extension and the result, so the cut must fall in
    // the middle of the path.
    EXPECT_EQ(log.substr(log.size() - 8), ".lst = 4") << log;
}

TEST_F(Win32Dialog, OpensWithDefaultsIconAndSystemMenuItem) {
    CTestDialog dialog(FakeLibrary::Table());
    ScriptedUser user({[] {
                           HWND d = Dialog();
                           for (const auto& path : layout::kDefaultPaths) {
                               EXPECT_EQ(TextOf(::GetDlgItem(d, path.boxId)), path.text);
                           }
                           EXPECT_EQ(TextOf(::GetDlgItem(d, IDC_LOGICAL_ADDRESS)), "");
                           EXPECT_EQ(LogText(), "");
                           // GetSystemMenu with FALSE gives the menu as the dialog has changed it;
                           // TRUE would put the standard menu back and lose the About item.
                           char item[64] = "";
                           ::GetMenuStringA(::GetSystemMenu(d, FALSE), IDM_ABOUTBOX, item,
                                            sizeof item, MF_BYCOMMAND);
                           EXPECT_STREQ(item, "&About TestMorvaneDll...");
                           const LRESULT icon = ::SendMessageA(d, WM_GETICON, ICON_BIG, 0);
                           EXPECT_NE(icon, 0);
                           // The icon handed out for dragging must be the very handle set as the
                           // big icon.
                           EXPECT_EQ(::SendMessageA(d, WM_QUERYDRAGICON, 0, 0), icon);
                           // Minimised, the dialog paints its icon itself.
                           ::ShowWindow(d, SW_MINIMIZE);
                           ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                           ::ShowWindow(d, SW_RESTORE);
                           return true;
                       },
                       [] {
                           // Enter is pressed in an edit box because, with the focus on a push
                           // button, it would press that button instead of the default one.
                           PressKeyInPathBox(VK_RETURN);
                           return true;
                       }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(FakeLibrary::calls.empty()) << "Enter sends no command";
}

TEST_F(Win32Dialog, SystemCommandSixteenOpensTheAboutBox) {
    CTestDialog dialog(FakeLibrary::Table());
    bool sawText = false;
    ScriptedUser user({[] {
                           ::PostMessageA(Dialog(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
                           // The command is posted so that this step can return. Sent, it would
                           // not come back until the About box closed, `busy_` would stay set and
                           // the step that closes the box could not run.
                           return true;
                       },
                       [&] {
                           HWND about = ::FindWindowA(nullptr, "About TestMorvaneDll");
                           // The box may not have opened yet; false tries again at the next tick.
                           if (about == nullptr) {
                               return false;
                           }
                           ::EnumChildWindows(about, &MarkVersionText,
                                              reinterpret_cast<LPARAM>(&sawText));
                           // The About box belongs to the main dialog, which waits for it.
                           EXPECT_EQ(::GetWindow(about, GW_OWNER), Dialog());
                           EXPECT_FALSE(::IsWindowEnabled(Dialog()));
                           ::PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                           return true;
                       },
                       [] {
                           // The OK was only posted, so the box may still be there. Escape must
                           // wait until it has gone and the main dialog is enabled again.
                           if (::FindWindowA(nullptr, "About TestMorvaneDll") != nullptr) {
                               return false;
                           }
                           EXPECT_TRUE(::IsWindowEnabled(Dialog()));
                           PressKeyInPathBox(VK_ESCAPE);
                           return true;
                       }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(sawText);
    EXPECT_TRUE(FakeLibrary::calls.empty());
}

// A dialog whose system-command handler takes the minimise command itself, and meanwhile has a
// paint handled by the default procedure, as a nested modal loop would.
class CNestedDialog : public CDialog {
public:
    CNestedDialog() : CDialog(IDD_ABOUTBOX) {}

protected:
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing: 0xF022 counts as SC_MINIMIZE, 0xF020. For that command the base class is not
    // called. RDW_UPDATENOW has the paint handled before RedrawWindow returns, while the outer
    // command is still in progress.
    void OnSysCommand(UINT id, LPARAM lParam) {
        if ((id & 0xFFF0) != SC_MINIMIZE) {
            CDialog::OnSysCommand(id, lParam);
            return;
        }
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    // Passes the paint on to the default, which makes it the nested message that the test is
    // about.
    void OnPaint() { CDialog::OnPaint(); }

    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(CNestedDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
END_MESSAGE_MAP()
// clang-format on

TEST(Win32Framework, ANestedMessageLeftToTheDefaultLeavesTheOuterOneHandled) {
    CNestedDialog dialog;
    ScriptedUser user({[] {
        HWND about = ::FindWindowA(nullptr, "About TestMorvaneDll");
        if (about == nullptr) {
            return false;
        }
        ::SendMessageA(about, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        // If leaving the nested paint to the default also marked the outer command as unhandled,
        // the default procedure would minimise the box. The command was sent, so the outcome can
        // be checked at once.
        EXPECT_FALSE(::IsIconic(about)) << "the handler took the command";
        ::PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// Walks a classic dialog template to its controls: {style, x, y, cx, cy} of each.
std::vector<DLGITEMTEMPLATE> ControlsOfTemplate(int templateId) {
    HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(templateId), MAKEINTRESOURCEA(5));
    const auto* start = static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, found)));
    const auto* header = reinterpret_cast<const DLGTEMPLATE*>(start);
    // Two DWORDs of style, a WORD with the number of controls and four WORDs of place and size: 8
    // + 2 + 8 = 18 bytes.
    const BYTE* p = start + 18;  // the packed DLGTEMPLATE
    // Steps over one variable-length field. 0xFFFF is followed by an ordinal, 4 bytes in all; a
    // lone zero word is an empty field of 2 bytes; otherwise it is a wide string with its
    // terminator, so "OK" takes 6 bytes.
    auto skipNameOrOrdinal = [&p] {
        const WORD first = *reinterpret_cast<const WORD*>(p);
        if (first == 0xFFFF) {
            p += 4;
            return;
        }
        while (*reinterpret_cast<const WORD*>(p) != 0) {
            p += 2;
        }
        p += 2;
    };
    skipNameOrOrdinal();  // menu
    skipNameOrOrdinal();  // class
    skipNameOrOrdinal();  // title
    // The point size and the typeface name are in the template only when this style is set;
    // reading them otherwise would put every later offset wrong.
    if ((header->style & DS_SETFONT) != 0) {
        p += 2;
        skipNameOrOrdinal();
    }
    std::vector<DLGITEMTEMPLATE> controls;
    for (WORD i = 0; i < header->cdit; ++i) {
        // Each control starts on a 4-byte boundary counted from the template's start: offset 50
        // moves to 52, and 52 stays.
        p = start + ((p - start + 3) & ~3);
        DLGITEMTEMPLATE item;
        std::memcpy(&item, p, 18);
        controls.push_back(item);
        p += 18;
        skipNameOrOrdinal();  // class
        skipNameOrOrdinal();  // text
        // Steps over the creation data: its count word and as many bytes as that says, so just 2
        // bytes for a count of 0.
        p += 2 + *reinterpret_cast<const WORD*>(p);
    }
    return controls;
}

TEST(Win32Resources, TheAboutBoxIconKeepsItsSize) {
    const auto controls = ControlsOfTemplate(IDD_ABOUTBOX);
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
    EXPECT_EQ(controls[0].x, 11);
    EXPECT_EQ(controls[0].y, 17);
    // The size is read from the template because a live icon control takes the size of its icon,
    // which would hide a changed value here.
    EXPECT_EQ(controls[0].cx, 20);
    EXPECT_EQ(controls[0].cy, 20);
}

// FALSE leaves each message to the dialog manager, so what the test sees comes from the template
// and not from dialog code.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The dialogs as the resource compiler built them show every control of the layout table that
// the other front ends draw: in its order, with its id, kind, text, place and visibility.
TEST(Win32Resources, EachDialogIsBuiltAsTheLayoutTableSays) {
    for (const layout::DialogTemplate* table : {&layout::kMainDialog, &layout::kAboutDialog}) {
        SCOPED_TRACE(table->caption);
        HWND dialog = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(table->id),
                                           nullptr, PlainDialog, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(dialog), table->caption);
        // The table is in dialog units; MapDialogRect turns them into pixels by the font of this
        // dialog, so it needs the live window.
        RECT size{0, 0, table->size.width, table->size.height};
        ::MapDialogRect(dialog, &size);
        RECT client{};
        ::GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        std::vector<HWND> children;
        // The dialog manager creates the controls in template order and this walk meets them in
        // the same order, so children[i] can be compared with controls[i].
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            children.push_back(child);
        }
        // Fatal, since the loop below indexes `children` by the table's count.
        ASSERT_EQ(children.size(), table->controlCount);
        for (std::size_t i = 0; i < table->controlCount; ++i) {
            const layout::Control& control = table->controls[i];
            HWND child = children[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + control.text + "\"");
            if (control.kind != layout::ControlKind::Icon) {  // the table names the icon shown
                // Only the low 16 bits are compared, as a template stores an id in one word: -1 in
                // the table and 65535 from the window both become 0xFFFF.
                EXPECT_EQ(::GetDlgCtrlID(child) & 0xFFFF, control.id & 0xFFFF);
            }
            char className[32] = "";
            ::GetClassNameA(child, className, sizeof className);
            const auto style = static_cast<DWORD>(::GetWindowLongA(child, GWL_STYLE));
            switch (control.kind) {
                case layout::ControlKind::DefaultPushButton:
                case layout::ControlKind::PushButton:
                    EXPECT_STRCASEEQ(className, "Button");
                    EXPECT_EQ(style & BS_TYPEMASK,
                              static_cast<DWORD>(control.kind == layout::ControlKind::PushButton
                                                     ? BS_PUSHBUTTON
                                                     : BS_DEFPUSHBUTTON));
                    break;
                case layout::ControlKind::EditBox: EXPECT_STRCASEEQ(className, "Edit"); break;
                case layout::ControlKind::StaticText:
                    EXPECT_STRCASEEQ(className, "Static");
                    EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(SS_LEFT));
                    break;
                case layout::ControlKind::Icon:
                    EXPECT_STRCASEEQ(className, "Static");
                    EXPECT_EQ(style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
                    // A null handle would mean that the icon named in the template could not be
                    // loaded.
                    EXPECT_NE(::SendMessageA(child, STM_GETICON, 0, 0), 0);
                    break;
            }
            if (control.kind != layout::ControlKind::Icon) {
                EXPECT_EQ(TextOf(child), control.text);
            }
            // The style bit speaks for the control alone; IsWindowVisible would also be false
            // whenever the dialog itself is not shown.
            EXPECT_EQ((style & WS_VISIBLE) == 0, control.hidden);
            // Each of the four is mapped on its own, as the dialog manager does.
            RECT expected{control.rect.x, control.rect.y, control.rect.width, control.rect.height};
            ::MapDialogRect(dialog, &expected);
            RECT placed{};
            ::GetWindowRect(child, &placed);
            ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
            EXPECT_EQ(placed.left, expected.left);
            EXPECT_EQ(placed.top, expected.top);
            if (control.kind != layout::ControlKind::Icon) {  // an icon takes its own size
                // `expected` was filled with x, y, width and height, so its `right` and `bottom`
                // hold the mapped width and height, not edges.
                EXPECT_EQ(placed.right - placed.left, expected.right);
                EXPECT_EQ(placed.bottom - placed.top, expected.bottom);
            }
        }
        ::DestroyWindow(dialog);
    }
}

}  // namespace
