// SPDX-License-Identifier: MIT
// The application object: runs the main dialog modally, then the program ends.
#pragma once

#include "framework/win_app.h"

class CTestApp : public CWinApp {
public:
    CTestApp();
    ~CTestApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
