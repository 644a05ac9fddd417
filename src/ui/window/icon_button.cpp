/*
 * Draws a round icon button: a disc while the hover look is on, one icon-font glyph in the text
 * colour sized from the button's height, and the focus ring when the focus came from the keyboard.
 * The tooltip doubles as the accessible name.
 */
#include "ui/window/icon_button.h"

#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QPainter>

IconButton::IconButton(char16_t glyph, const QString& tooltip, std::function<void()> onPressed,
                       QWidget* parent, int diameter)
    : PaintedButton(parent)
    , m_glyph(glyph)
{
    setFixedSize(diameter, diameter);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Without a callback, a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void IconButton::setGlyph(char16_t glyph, const QString& tooltip)
{
    // When both glyph and tooltip are unchanged, nothing is set and nothing repaints.
    if (m_glyph == glyph && toolTip() == tooltip)
        return;
    m_glyph = glyph;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The disc follows hoverOn rather than hoverValue, so it shows or goes at once instead of
    // fading.
    if (hoverOn()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kIconButtonHover));
        painter.drawEllipse(QRectF(rect()));
    }
    Paint::icon(painter, m_glyph, QRectF(rect()), QColor::fromRgba(Theme::kText),
                height() * Theme::kTitleBar.iconGlyph);
    if (showsFocusRing())
        FocusRing::paintEllipse(painter, QRectF(rect()));
}
