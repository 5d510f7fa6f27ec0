// SPDX-License-Identifier: MIT
// The About box, template 100: the program icon, its version text and OK.
#pragma once

#include "framework/dialog.h"

class CAboutDialog : public CDialog {
public:
    CAboutDialog();
    ~CAboutDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
