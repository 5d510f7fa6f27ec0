// SPDX-License-Identifier: MIT
// The application object: one per program, built before WinMain runs, whose InitInstance
// decides what the program does.
#pragma once

#include "wnd.h"

// The framework's standard Help command.
#define ID_HELP 0xE146

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // Returns FALSE to end the program without running a message loop.
    virtual BOOL InitInstance() { return FALSE; }

    // Help has no help file to show here; the command is accepted and does nothing.
    void OnHelp() {}
    // Controls are drawn in three dimensions by the system itself on every current Windows;
    // there is nothing to switch on.
    BOOL Enable3dControlsStatic() { return TRUE; }

    static const AFX_MSGMAP* GetThisMessageMap() { return nullptr; }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
// The program hosts no ActiveX control, so no container support is needed.
inline void AfxEnableControlContainer() {}
