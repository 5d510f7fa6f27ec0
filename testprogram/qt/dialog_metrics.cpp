#include "dialog_metrics.h"

#include <QDialog>
#include <QFontMetrics>

QFont DialogMetrics::DialogFont() {
    QFont font(QStringLiteral("Sans Serif"), morvane::dialog::kDialogFontPoints);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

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

DialogMetrics DialogMetrics::ApplyTemplate(QDialog& dialog,
                                           const morvane::dialog::DialogTemplate& t,
                                           const QString& objectName, Qt::WindowType kind) {
    dialog.setObjectName(objectName.arg(t.id));
    dialog.setWindowTitle(QString::fromLatin1(t.caption));
    dialog.setFont(DialogFont());
    dialog.setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const DialogMetrics metrics(dialog.font());
    dialog.setFixedSize(metrics.toPixels(t.size).size());
    return metrics;
}
