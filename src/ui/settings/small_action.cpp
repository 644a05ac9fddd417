/*
 * Paints a small rounded, outlined button in one colour: an icon glyph, then a demi-bold,
 * letter-spaced label. The hover value blends the border alpha from Theme::kSmallAction.border to
 * borderHovered and fades in a tinted fill. The button's clicked signal runs the onPressed
 * callback. setLabel changes the text and asks the layout to resize, since sizeHint measures the
 * label.
 */
#include "ui/settings/small_action.h"

#include "ui/fonts.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QPainter>

namespace {

QFont labelFont()
{
    QFont font = Fonts::text(11.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    return font;
}

// Replaces the colour's alpha rather than scaling it, so m_color's own alpha is ignored in the
// border and fill.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

SmallAction::SmallAction(QString label, char16_t icon, QColor color, std::function<void()> onPressed,
                         QWidget* parent, std::chrono::milliseconds hoverDuration)
    : PaintedButton(parent, hoverDuration, QEasingCurve::OutCubic)
    , m_icon(icon)
    , m_color(color)
{
    // The label is the button's text, and so its accessible name.
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback is moved into the lambda; an empty one makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void SmallAction::setLabel(const QString& label)
{
    // Width depends on the text, so a new label calls updateGeometry for layouts to read the new
    // sizeHint; an identical one returns early.
    if (label == text())
        return;
    setText(label);
    updateGeometry();
}

QSize SmallAction::sizeHint() const
{
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    return {Theme::kSmallAction.padding + Theme::kSmallAction.iconSize + Theme::kSmallAction.gap + textWidth +
                Theme::kSmallAction.padding + 1,
            Theme::kSmallAction.height};
}

void SmallAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal progress = hoverValue();
    // Inset by half a pixel so the 1 px pen falls on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Linear blend: at hover 0.5 the border alpha sits halfway between border and borderHovered.
    const qreal border = Theme::kSmallAction.border +
                         (Theme::kSmallAction.borderHovered - Theme::kSmallAction.border) * progress;
    painter.setPen(QPen(withAlpha(m_color, border), 1));
    // Fill alpha is zero at rest and reaches kSmallAction.tint at full hover.
    painter.setBrush(withAlpha(m_color, Theme::kSmallAction.tint * progress));
    painter.drawRoundedRect(box, Theme::kSmallAction.radius, Theme::kSmallAction.radius);

    const QRectF iconRect(Theme::kSmallAction.padding, (height() - Theme::kSmallAction.iconSize) / 2.0,
                          Theme::kSmallAction.iconSize, Theme::kSmallAction.iconSize);
    Paint::icon(painter, m_icon, iconRect, m_color, Theme::kSmallAction.iconSize);
    painter.setFont(labelFont());
    painter.setPen(m_color);
    // Text starts one gap after the icon and may run 2 px into the right padding.
    const QRectF textRect(
        iconRect.right() + Theme::kSmallAction.gap, 0,
        width() - iconRect.right() - Theme::kSmallAction.gap - Theme::kSmallAction.padding + 2, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (showsFocusRing())
        FocusRing::paint(painter, QRectF(rect()), Theme::kSmallAction.radius + 0.5);
}
