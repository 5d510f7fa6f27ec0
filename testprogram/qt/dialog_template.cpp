// SPDX-License-Identifier: MIT
#include "dialog_template.h"

#include <QDialog>

DialogMetrics ApplyDialogTemplate(QDialog& dialog, const morvane::dialog::DialogTemplate& t,
                                  const QString& objectName, Qt::WindowType kind) {
    dialog.setObjectName(objectName.arg(t.id));
    dialog.setWindowTitle(QString::fromLatin1(t.caption));
    dialog.setFont(DialogMetrics::DialogFont());
    // CustomizeWindowHint turns off the default title bar hints, so the minimise and maximise
    // boxes stay away unless listed here.
    dialog.setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Measured after setFont, so the size and the returned metrics follow the dialog font.
    const DialogMetrics metrics(dialog.font());
    dialog.setFixedSize(metrics.toPixels(t.size).size());
    return metrics;
}
