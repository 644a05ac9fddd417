/*
 * A square icon button as tall and wide as a text input. The constructor makes the name the
 * accessible name and tooltip and sends clicks to onPressed. paintEvent fills a rounded square
 * with the colour at a stronger alpha while hovered, draws the icon over it in the full colour,
 * and adds the focus ring when showsFocusRing allows.
 */
#include "ui/settings/square_button.h"

#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QPainter>

SquareButton::SquareButton(char16_t icon, QColor color, const QString& name, std::function<void()> onPressed,
                           QWidget* parent)
    : PaintedButton(parent)
    , m_icon(icon)
    , m_color(color)
{
    setAccessibleName(name);
    setToolTip(name);
    // The fixed size equals sizeHint, so layouts cannot stretch the button out of its square.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        // An empty onPressed is accepted: the click then does nothing.
        if (onPressed)
            onPressed();
    });
}

QSize SquareButton::sizeHint() const
{
    return {Theme::kInput.height, Theme::kInput.height};
}

void SquareButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(hoverOn() ? Theme::kSquareButtonTintHovered : Theme::kSquareButtonTint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), Theme::kInput.radius, Theme::kInput.radius);
    Paint::icon(painter, m_icon, QRectF(rect()), m_color, 21);
    if (showsFocusRing())
        FocusRing::paint(painter, QRectF(rect()), Theme::kInput.radius);
}
