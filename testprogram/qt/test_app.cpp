// SPDX-License-Identifier: MIT
#include "test_app.h"

#include "library_functions.h"
#include "test_dialog.h"

CTestApp::CTestApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("TestMorvaneDll"));
}

CTestApp::~CTestApp() = default;

int CTestApp::InitInstance() {
    // Qt needs neither an ActiveX control container nor a switch to 3D control drawing.
    CTestDialog dialog(morvane::RealLibrary());
    dialog.exec();
    return 0;
}
