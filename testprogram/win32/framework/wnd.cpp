// SPDX-License-Identifier: MIT
#include "wnd.h"

#include <algorithm>
#include <vector>

// Reads window text in two ways: GetWindowText takes the ANSI text as it comes, while
// GetWindowTextInCodePage reads wide text, converts it, and converts it back to prove that nothing
// changed. There an empty optional means text without an exact form in the code page, and an empty
// string means an empty box or a failed read.
std::string CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    return std::string(text.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

std::optional<std::string> CWnd::GetWindowTextInCodePage() const {
    const int length = ::GetWindowTextLengthW(m_hWnd);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, wide.data(), length + 1);
    if (copied <= 0) {
        return std::string();
    }
    const UINT codePage = ::GetACP();
    // UTF-8 refuses the best-fit flag and the default-character report; it can carry every
    // character but an unpaired surrogate, which WC_ERR_INVALID_CHARS reports.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    // Under UTF-8 this stays FALSE, because the API is given no pointer to it; a failed conversion
    // then shows as size 0.
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    // This call only measures. With an explicit input length the size counts no terminator.
    const int size = ::WideCharToMultiByte(codePage, flags, wide.data(), copied, nullptr, 0,
                                           nullptr, usedDefaultOut);
    if (size <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), copied, text.data(), size, nullptr,
                          usedDefaultOut);
    // What goes out must read back as what the box shows.
    std::vector<wchar_t> back(static_cast<std::size_t>(copied) + 1, L'\0');
    // Bytes that do not decode give 0 here, which the length check refuses, since copied is above
    // 0.
    const int backLength = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size,
                                                 back.data(), copied + 1);
    if (usedDefault || backLength != copied ||
        !std::equal(wide.begin(), wide.begin() + copied, back.begin())) {
        return std::nullopt;
    }
    return text;
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
