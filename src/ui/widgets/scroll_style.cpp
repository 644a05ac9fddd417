/*
 * Builds the style sheet for the thin vertical scroll bar and writes theme colours in the rgba()
 * form that style sheets read.
 */
#include "ui/widgets/scroll_style.h"

#include "ui/theme.h"

namespace ScrollStyle {

QString color(QRgb color)
{
    // Each channel, alpha included, goes out as an integer from 0 to 255.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(color))
        .arg(qGreen(color))
        .arg(qBlue(color))
        .arg(qAlpha(color));
}

QString thinScrollBar()
{
    // Zero-height line buttons leave only the handle over a clear track; %1 and %2 take the
    // resting and hovered handle colours.
    return QStringLiteral(
               "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 1px 2px 1px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(color(Theme::kScrollHandle), color(Theme::kScrollHandleHovered));
}

} // namespace ScrollStyle
