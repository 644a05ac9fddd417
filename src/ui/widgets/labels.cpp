/*
 * Builds labels coloured through the palette's window text role, and the caption font: the
 * demi-bold text font with the theme's letter spacing.
 */
#include "ui/widgets/labels.h"

#include "ui/fonts.h"
#include "ui/theme.h"

#include <QLabel>

namespace Labels {

QLabel* make(const QString& text, const QFont& font, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    return label;
}

QFont caption(qreal pixelSize)
{
    QFont font = Fonts::text(pixelSize, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, Theme::kCaptionSpacing);
    return font;
}

} // namespace Labels
