#include "test_app.h"

#include "library_functions.h"
#include "test_dialog.h"

// clang-format off
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()
// clang-format on

CTestApp::CTestApp() = default;

CTestApp::~CTestApp() = default;

BOOL CTestApp::InitInstance() {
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
