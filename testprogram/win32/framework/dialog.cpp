// SPDX-License-Identifier: MIT
#include "dialog.h"

#include "win_app.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    control.m_hWnd = pDX->m_pDlgWnd->GetDlgItem(id);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

HWND CDialog::SafeOwner() const {
    if (m_pParentWnd != nullptr) {
        return m_pParentWnd->GetSafeHwnd();
    }
    // Without a parent the dialog belongs to the application's main window, or else to the
    // window active on this thread, and is modal to it: the owner is disabled meanwhile and the
    // dialog gets no taskbar button of its own.
    const CWinApp* app = AfxGetApp();
    HWND owner = app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != this
                     ? app->m_pMainWnd->GetSafeHwnd()
                     : nullptr;
    if (owner == nullptr) {
        owner = ::GetActiveWindow();
    }
    return owner != nullptr ? ::GetAncestor(owner, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal() {
    return ::DialogBoxParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_templateId), SafeOwner(),
                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog() {
    CDataExchange exchange(this);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnSysCommand(UINT, LPARAM) {
    Default();
}

void CDialog::OnPaint() {
    Default();
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        dialog->m_hWnd = window;
        return dialog->OnInitDialog();
    }
    auto* dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (dialog == nullptr) {
        return FALSE;
    }
    const INT_PTR result = dialog->Dispatch(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        dialog->m_hWnd = nullptr;
    }
    return result;
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (OnCmdMsg(id, code)) {
            return TRUE;
        }
        if (id == IDOK && code == BN_CLICKED) {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL && code == BN_CLICKED) {
            OnCancel();
            return TRUE;
        }
        // Commands the dialog does not handle go on to the application.
        return AfxGetApp() != nullptr && AfxGetApp()->OnCmdMsg(id, code) ? TRUE : FALSE;
    }
    const AFX_MSGMAP_ENTRY* entry = FindEntry(message, 0, 0);
    if (entry == nullptr) {
        return FALSE;
    }
    bool leftToDefault = false;
    bool* const outer = m_pLeftToDefault;
    m_pLeftToDefault = &leftToDefault;
    switch (entry->sig) {
        case AfxSig::SysCommand:
            (this->*entry->sysCommand)(static_cast<UINT>(wParam), lParam);
            break;
        case AfxSig::Paint:
        case AfxSig::Command: (this->*entry->command)(); break;
        case AfxSig::QueryDragIcon: {
            // The dialog procedure's result is the answer itself; it also goes where other
            // messages' answers go, for systems that look there.
            const auto icon = reinterpret_cast<INT_PTR>((this->*entry->queryDragIcon)());
            m_pLeftToDefault = outer;
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, icon);
            return icon;
        }
    }
    m_pLeftToDefault = outer;
    return leftToDefault ? FALSE : TRUE;
}
