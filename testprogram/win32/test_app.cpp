// SPDX-License-Identifier: MIT
#include "test_app.h"

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "library_functions.h"
#include "result_lines.h"
#include "test_dialog.h"

// clang-format off
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()
// clang-format on

CTestApp::CTestApp() = default;

CTestApp::~CTestApp() = default;

namespace {

// A shortened path in a line never ends in half a double-byte character.
std::size_t CodePageCharacterLength(std::string_view text, std::size_t at) {
    return ::IsDBCSLeadByte(static_cast<BYTE>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

BOOL CTestApp::InitInstance() {
    if (::GetACP() != CP_UTF8) {  // UTF-8 is the lines' own default
        morvane::SetLineCharacterLength(CodePageCharacterLength);
    }
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    CTestDialog dialog(morvane::RealLibrary());
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    // However the dialog ended, the program ends: no message loop, and no command on the way
    // out (the session is not closed).
    return FALSE;
}

// The one application object, built before WinMain runs.
CTestApp theApp;
