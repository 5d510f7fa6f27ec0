// SPDX-License-Identifier: MIT
// The main dialog, template 102: one button per library function, a path box beside each file
// command, the logical-address box and the one-line log box.
#pragma once

#include "button_press.h"
#include "framework/dialog.h"

class CTestDialog : public CDialog {
public:
    explicit CTestDialog(const morvane::LibraryFunctions& library, CWnd* parent = nullptr);
    ~CTestDialog() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnOpen();
    void OnFileLoad();
    void OnFileSave();
    void OnFileAppend();
    void OnCsvImport();
    void OnXmlExport();
    void OnClearAll();
    void OnDllVersion();
    void OnSwVersion();
    void OnClose();

    DECLARE_MESSAGE_MAP()

private:
    // Both lines go into the log box, painted at once: the call that follows blocks.
    class LogDisplay : public morvane::PressDisplay {
    public:
        explicit LogDisplay(CEdit& log) : m_log(log) {}
        void ShowProgress(const char* line) override { Show(line); }
        void ShowResult(const char* line, int) override { Show(line); }

    private:
        void Show(const char* line);
        CEdit& m_log;
    };

    // The boxes a press reads, by control id.
    class Boxes : public morvane::DialogBoxes {
    public:
        explicit Boxes(CTestDialog& dialog) : m_dialog(dialog) {}
        std::optional<std::string> TextOf(int boxId) const override;

    private:
        CTestDialog& m_dialog;
    };

    // The edit boxes and the controls they are bound to, in the order of their declaration.
    struct BoxBinding {
        int id;
        CEdit CTestDialog::*member;
    };
    static const BoxBinding kBoxBindings[7];

    void Press(int buttonId);
    CEdit* BoxOf(int id);

    const morvane::LibraryFunctions& m_library;
    CEdit m_logicalAddress;
    CEdit m_log;
    CEdit m_savePath;
    CEdit m_xmlPath;
    CEdit m_appendPath;
    CEdit m_csvPath;
    CEdit m_loadPath;
    HICON m_hIcon;
    LogDisplay m_display{m_log};
    Boxes m_boxes{*this};
};
