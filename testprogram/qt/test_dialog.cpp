// SPDX-License-Identifier: MIT
#include "test_dialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>

#include "about_dialog.h"
#include "dialog_layout.h"
#include "dialog_template.h"
#include "program_icon.h"

using morvane::dialog::ControlKind;
using morvane::dialog::kMainDialog;
namespace layout = morvane::dialog;

CTestDialog::CTestDialog(const morvane::LibraryFunctions& library, QWidget* parent)
    : QDialog(parent), library_(library) {
    // A top-level window of its own, as the application window with a taskbar button.
    const DialogMetrics metrics =
        ApplyDialogTemplate(*this, kMainDialog, QStringLiteral("dialog%1"), Qt::Window);

    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < kMainDialog.controlCount; ++i) {
        const auto& control = kMainDialog.controls[i];
        const QString text = QString::fromLatin1(control.text);
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::DefaultPushButton:
            case ControlKind::PushButton: {
                auto* button = new QPushButton(text, this);
                button->setDefault(control.kind == ControlKind::DefaultPushButton);
                const int id = control.id;
                connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
                widget = button;
                break;
            }
            case ControlKind::EditBox: widget = new QLineEdit(this); break;
            case ControlKind::StaticText:
            case ControlKind::Icon: {
                auto* label = new QLabel(text, this);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
        }
        widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        widget->setProperty("controlId", control.id);
        widget->setGeometry(metrics.toPixels(control.rect));
        widget->setVisible(!control.hidden);
        if (control.id != layout::kNoId) {
            controls_.insert(control.id, widget);
        }
        // Template order is the tab order.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr) {
                setTabOrder(previous, widget);
            }
            previous = widget;
        }
    }

    // Linux window managers keep the system menu to themselves: the About item is in the
    // dialog's context menu and on F1 instead.
    aboutAction_ = new QAction(QString::fromLatin1(layout::kAboutMenuText), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, &CTestDialog::OnAbout);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    OnInitDialog();
}

CTestDialog::~CTestDialog() = default;

void CTestDialog::OnInitDialog() {
    for (const auto& path : layout::kDefaultPaths) {
        Box(path.boxId)->setText(QString::fromLatin1(path.text));
    }
    const QIcon icon = ProgramIcon();
    setWindowIcon(icon);
}

void CTestDialog::OnAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CTestDialog::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere but on a push button is the hidden OK button, as in a Windows dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnButton(layout::kIdOk);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTestDialog::OnButton(int buttonId) {
    if (buttonId == layout::kIdOk) {
        accept();
        return;
    }
    if (buttonId == layout::kIdCancel) {
        reject();
        return;
    }
    morvane::PressButton(buttonId, boxes_, library_, display_);
}

QLineEdit* CTestDialog::Box(int id) const {
    return qobject_cast<QLineEdit*>(control(id));
}

std::optional<std::string> CTestDialog::Boxes::TextOf(int boxId) const {
    // The system code page is 8-bit; the boxes' text goes out in the local 8-bit encoding, and
    // a character that encoding cannot carry would name another file.
    const QLineEdit* box = dialog_.Box(boxId);
    if (box == nullptr) {
        return std::string();
    }
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder(box->text());
    if (encoder.hasError()) {
        return std::nullopt;
    }
    return bytes.toStdString();
}

void CTestDialog::LogDisplay::Show(const char* line) {
    QLineEdit* log = dialog_.Box(layout::kIdLog);
    log->setText(QString::fromLocal8Bit(line));
    log->repaint();
}
