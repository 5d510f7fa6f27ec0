// SPDX-License-Identifier: MIT
// Modal dialogs from dialog templates, with their controls bound to members and their messages
// dispatched through the message map.
#pragma once

#include "wnd.h"

// The binding of controls to members during a dialog's initialisation.
class CDataExchange {
public:
    explicit CDataExchange(CWnd* dialog) : m_pDlgWnd(dialog) {}
    CWnd* m_pDlgWnd;
};

// Binds the dialog's control `id` to `control`.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog until EndDialog; returns the value it ended with.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);

    void EndDialog(int result) { ::EndDialog(m_hWnd, result); }
    static const AFX_MSGMAP* GetThisMessageMap() { return nullptr; }

protected:
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    // Leaves the message being handled to the system's default dialog handling.
    void Default() {
        if (m_pLeftToDefault != nullptr) {
            *m_pLeftToDefault = true;
        }
    }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    // The owner of a dialog built without a parent, as the framework chooses it.
    HWND SafeOwner() const;

    UINT m_templateId;
    CWnd* m_pParentWnd;
    // The flag of the message being handled: a handler may run a nested modal loop whose
    // messages (a paint, say) must not decide the outer message's fate.
    bool* m_pLeftToDefault = nullptr;
};
