// SPDX-License-Identifier: MIT
#include "about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "dialog_layout.h"
#include "dialog_template.h"
#include "program_icon.h"

using morvane::dialog::ControlKind;
using morvane::dialog::kAboutDialog;

// The template is applied first because its metrics, taken from the dialog's font, place every
// control. Each widget is created with the dialog as parent, which deletes it.
CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    const DialogMetrics metrics =
        ApplyDialogTemplate(*this, kAboutDialog, QStringLiteral("about%1"), Qt::Dialog);

    for (std::size_t i = 0; i < kAboutDialog.controlCount; ++i) {
        const auto& control = kAboutDialog.controls[i];
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::Icon: {
                auto* icon = new QLabel(this);
                // The pixmap is requested at the control's pixel size; QIcon may return a smaller
                // one but does not enlarge it.
                icon->setPixmap(ProgramIcon().pixmap(metrics.toPixels(control.rect).size()));
                widget = icon;
                break;
            }
            case ControlKind::StaticText: {
                // Shown as it stands: no ampersand becomes a mnemonic.
                auto* label = new QLabel(this);
                label->setTextFormat(Qt::PlainText);
                label->setText(QString::fromLatin1(control.text));
                widget = label;
                break;
            }
            // Every kind other than an icon or static text becomes a button that closes the box,
            // so an edit box row would need its own case.
            default: {
                auto* button = new QPushButton(QString::fromLatin1(control.text), this);
                button->setDefault(control.kind == ControlKind::DefaultPushButton);
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
                widget = button;
                break;
            }
        }
        // Controls without an id share one object name, built from kNoId.
        widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        widget->setGeometry(metrics.toPixels(control.rect));
    }
}

CAboutDialog::~CAboutDialog() = default;
