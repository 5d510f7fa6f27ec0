// SPDX-License-Identifier: MIT
// Windows as objects: a handle and the few operations the dialogs use.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "message_map.h"

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    std::string GetWindowText() const;
    // The window's text in the system code page, read as wide text and converted with no best
    // fit; nothing when a character does not convert (it would name another file).
    std::optional<std::string> GetWindowTextInCodePage() const;
    // Paints at once whatever needs painting, without waiting for the message loop.
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
    HICON SetIcon(HICON icon, BOOL big);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }

    static const AFX_MSGMAP* GetThisMessageMap() { return nullptr; }
};

// An edit box.
class CEdit : public CWnd {};

// Device context of a paint: BeginPaint on construction, EndPaint on destruction.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window) : window_(window->GetSafeHwnd()) {
        dc_ = ::BeginPaint(window_, &paint_);
    }
    ~CPaintDC() { ::EndPaint(window_, &paint_); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return dc_; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(dc_, x, y, icon); }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};
