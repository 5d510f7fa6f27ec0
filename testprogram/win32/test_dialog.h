// The main dialog, template 102: one button per library function, a path box beside each file
// command, the logical-address box and the one-line log box.
#pragma once

#include "button_press.h"
#include "framework/dialog.h"

class CTestDialog : public CDialog, private morvane::PressDisplay {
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
    void Press(int buttonId);
    CEdit* BoxOf(int id);
    void SetLogLine(const char* line);

    // Both lines go into the log box, painted at once: the call that follows blocks.
    void ShowProgress(const char* line) override { SetLogLine(line); }
    void ShowResult(const char* line, int) override { SetLogLine(line); }

    const morvane::LibraryFunctions& m_library;
    CEdit m_logicalAddress;
    CEdit m_log;
    CEdit m_savePath;
    CEdit m_xmlPath;
    CEdit m_appendPath;
    CEdit m_csvPath;
    CEdit m_loadPath;
    HICON m_hIcon;
};
