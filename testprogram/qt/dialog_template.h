// SPDX-License-Identifier: MIT
// Gives a Qt dialog the window settings of its dialog template.
#pragma once

#include <QString>

#include "dialog_layout.h"
#include "dialog_metrics.h"

class QDialog;

// The template's caption, the dialog font and its fixed size, with a caption and close box but no
// minimise or maximise box; returns the metrics of the dialog's font, to place its controls.
DialogMetrics ApplyDialogTemplate(QDialog& dialog, const morvane::dialog::DialogTemplate& t,
                                  const QString& objectName, Qt::WindowType kind);
