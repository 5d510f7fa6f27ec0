// SPDX-License-Identifier: MIT
// Places dialog-unit rectangles in pixels from the dialog font, as Windows does.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "dialog_layout.h"

class DialogMetrics {
public:
    // The stand-in for "MS Sans Serif" 8 point: the desktop's sans-serif face at 8 points.
    static QFont DialogFont();

    explicit DialogMetrics(const QFont& font);

    QRect toPixels(const morvane::dialog::DialogRect& rect) const;

private:
    int baseX_;
    int baseY_;
};
