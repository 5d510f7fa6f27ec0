// SPDX-License-Identifier: MIT
#include "about_dialog.h"

#include "resource.h"

// clang-format off
BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
END_MESSAGE_MAP()
// clang-format on

CAboutDialog::CAboutDialog() : CDialog(IDD_ABOUTBOX) {}

CAboutDialog::~CAboutDialog() = default;

// CDialog::OnInitDialog calls this; no controls are bound to members here, so it just forwards.
void CAboutDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}
