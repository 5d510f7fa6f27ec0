#include "test_dialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "about_dialog.h"
#include "dialog_layout.h"
#include "dialog_metrics.h"
#include "program_icon.h"

using morvane::dialog::ControlKind;
using morvane::dialog::kMainDialog;
namespace ids = morvane::dialog;

CTestDialog::CTestDialog(const morvane::LibraryFunctions& library, QWidget* parent)
    : QDialog(parent), library_(library) {
    // A top-level window of its own, as the application window with a taskbar button.
    const DialogMetrics metrics =
        DialogMetrics::ApplyTemplate(*this, kMainDialog, QStringLiteral("dialog%1"), Qt::Window);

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
        if (control.id != ids::kNoId) {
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
    aboutAction_ = new QAction(QString::fromLatin1(ids::kAboutMenuText), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, &CTestDialog::OnAbout);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    OnInitDialog();
}

CTestDialog::~CTestDialog() = default;

void CTestDialog::DoDataExchange() {
    m_logicalAddress = qobject_cast<QLineEdit*>(control(ids::kIdLogicalAddress));
    m_log = qobject_cast<QLineEdit*>(control(ids::kIdLog));
    m_savePath = qobject_cast<QLineEdit*>(control(ids::kIdSavePath));
    m_xmlPath = qobject_cast<QLineEdit*>(control(ids::kIdXmlPath));
    m_appendPath = qobject_cast<QLineEdit*>(control(ids::kIdAppendPath));
    m_csvPath = qobject_cast<QLineEdit*>(control(ids::kIdCsvPath));
    m_loadPath = qobject_cast<QLineEdit*>(control(ids::kIdLoadPath));
}

void CTestDialog::OnInitDialog() {
    DoDataExchange();
    for (const auto& path : ids::kDefaultPaths) {
        qobject_cast<QLineEdit*>(control(path.boxId))->setText(QString::fromLatin1(path.text));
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
        OnButton(ids::kIdOk);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTestDialog::OnButton(int buttonId) {
    if (buttonId == ids::kIdOk) {
        accept();
        return;
    }
    if (buttonId == ids::kIdCancel) {
        reject();
        return;
    }
    const auto action = ids::ActionOfButton(buttonId);
    if (!action) {
        return;
    }
    // The system code page is 8-bit; the boxes' text goes out in the local 8-bit encoding.
    const QByteArray path = TextOf(action->pathBoxId).toLocal8Bit();
    const QByteArray address = TextOf(action->addressBoxId).toLocal8Bit();
    const morvane::PressInputs inputs = morvane::InputsFromBoxes(
        action->command, std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
        std::string_view(address.constData(), static_cast<std::size_t>(address.size())));
    morvane::RunPress(action->command, inputs, library_, *this);
}

QString CTestDialog::TextOf(int boxId) const {
    const auto* box = qobject_cast<QLineEdit*>(control(boxId));
    return box != nullptr ? box->text() : QString();
}

void CTestDialog::SetLogLine(const char* line) {
    m_log->setText(QString::fromLocal8Bit(line));
    m_log->repaint();
}
