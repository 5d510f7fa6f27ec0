// The main dialog: one button per library function, a path box beside each file command, the
// logical-address box and the one-line log box.
#pragma once

#include <QDialog>
#include <QHash>

#include "button_press.h"

class QAction;
class QLineEdit;
class QPushButton;

class CTestDialog : public QDialog, private morvane::PressDisplay {
    Q_OBJECT

public:
    explicit CTestDialog(const morvane::LibraryFunctions& library, QWidget* parent = nullptr);
    ~CTestDialog() override;

    // The control with a template id, for tests and tools that drive the dialog.
    QWidget* control(int id) const { return controls_.value(id); }
    QAction* aboutAction() const { return aboutAction_; }

public slots:
    void OnAbout();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void DoDataExchange();
    void OnButton(int buttonId);
    QString TextOf(int boxId) const;
    void SetLogLine(const char* line);

    // Both lines go into the log box, repainted at once: the call that follows blocks.
    void ShowProgress(const char* line) override { SetLogLine(line); }
    void ShowResult(const char* line, int) override { SetLogLine(line); }

    const morvane::LibraryFunctions& library_;
    QHash<int, QWidget*> controls_;
    QAction* aboutAction_ = nullptr;

    // The edit boxes, bound by DoDataExchange.
    QLineEdit* m_logicalAddress = nullptr;
    QLineEdit* m_log = nullptr;
    QLineEdit* m_savePath = nullptr;
    QLineEdit* m_xmlPath = nullptr;
    QLineEdit* m_appendPath = nullptr;
    QLineEdit* m_csvPath = nullptr;
    QLineEdit* m_loadPath = nullptr;
};
