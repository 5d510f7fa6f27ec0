// SPDX-License-Identifier: MIT
#include "dialog_metrics.h"

#include <QFontMetrics>

QFont DialogMetrics::DialogFont() {
    QFont font(QStringLiteral("Sans Serif"), morvane::dialog::kDialogFontPoints);
    // Guides Qt's choice of a substitute when the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Both base units are measured once, so the font passed in must be the one the dialog uses; a
// later font change needs a new object.
DialogMetrics::DialogMetrics(const QFont& font) {
    const QFontMetrics metrics(font);
    baseX_ = morvane::dialog::HorizontalBaseUnit(metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
    baseY_ = metrics.height();
}

QRect DialogMetrics::toPixels(const morvane::dialog::DialogRect& rect) const {
    const auto pixels = morvane::dialog::ToPixels(rect, baseX_, baseY_);
    return {pixels.x, pixels.y, pixels.width, pixels.height};
}
