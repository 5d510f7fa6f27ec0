// SPDX-License-Identifier: MIT
#include "win_app.h"

namespace {
// Constructing a CWinApp records it here, so WinMain can find the application without naming its
// class.
CWinApp* theApplication = nullptr;
}

CWinApp::CWinApp() {
    theApplication = this;
}

CWinApp::~CWinApp() {
    // An object already replaced by a later one leaves the newer pointer alone.
    if (theApplication == this) {
        theApplication = nullptr;
    }
}

CWinApp* AfxGetApp() {
    return theApplication;
}

HINSTANCE AfxGetInstanceHandle() {
    return theApplication != nullptr ? theApplication->m_hInstance : ::GetModuleHandleA(nullptr);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    // Set before InitInstance, since AfxGetInstanceHandle returns this field.
    app->m_hInstance = instance;
    // InitInstance runs the program; its FALSE means no message loop follows.
    app->InitInstance();
    return 0;
}
