// Places dialog-unit rectangles in pixels from the dialog font, as Windows does.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QDialog;

#include "dialog_layout.h"

class DialogMetrics {
public:
    // The stand-in for "MS Sans Serif" 8 point: the desktop's sans-serif face at 8 points.
    static QFont DialogFont();

    explicit DialogMetrics(const QFont& font);

    QRect toPixels(const morvane::dialog::DialogRect& rect) const;

    // Gives a dialog its template's caption, the dialog font and its fixed size, with a caption
    // and close box but no minimise or maximise box; returns the metrics of its font.
    static DialogMetrics ApplyTemplate(QDialog& dialog, const morvane::dialog::DialogTemplate& t,
                                       const QString& objectName, Qt::WindowType kind);

private:
    int baseX_;
    int baseY_;
};
