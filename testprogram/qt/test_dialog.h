// SPDX-License-Identifier: MIT
// The main dialog: one button per library function, a path box beside each file command, the
// logical-address box and the one-line log box.
#pragma once

#include <QDialog>
#include <QHash>

#include "button_press.h"

class QAction;
class QLineEdit;
class QPushButton;

class CTestDialog : public QDialog {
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
    // Both lines go into the log box, repainted at once: the call that follows blocks.
    class LogDisplay : public morvane::PressDisplay {
    public:
        explicit LogDisplay(const CTestDialog& dialog) : dialog_(dialog) {}
        void ShowProgress(const char* line) override { Show(line); }
        void ShowResult(const char* line, int) override { Show(line); }

    private:
        void Show(const char* line);
        const CTestDialog& dialog_;
    };

    // The boxes a press reads, by control id, in the local 8-bit encoding.
    class Boxes : public morvane::DialogBoxes {
    public:
        explicit Boxes(const CTestDialog& dialog) : dialog_(dialog) {}
        std::optional<std::string> TextOf(int boxId) const override;

    private:
        const CTestDialog& dialog_;
    };

    void OnInitDialog();
    void OnButton(int buttonId);
    QLineEdit* Box(int id) const;

    const morvane::LibraryFunctions& library_;
    QHash<int, QWidget*> controls_;  // every control with an id, by its id
    QAction* aboutAction_ = nullptr;
    LogDisplay display_{*this};
    Boxes boxes_{*this};
};
