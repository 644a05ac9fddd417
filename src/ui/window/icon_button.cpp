#include "ui/window/icon_button.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

IconButton::IconButton(char16_t glyph, const QString& tooltip, std::function<void()> onPressed,
                       QWidget* parent, int diameter)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_onPressed(std::move(onPressed))
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void IconButton::setGlyph(char16_t glyph, const QString& tooltip)
{
    if (m_glyph == glyph && toolTip() == tooltip)
        return;
    m_glyph = glyph;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    update();
}

void IconButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void IconButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_pressed = false;
    update();
}

void IconButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void IconButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap && m_onPressed)
        m_onPressed();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kIconButtonHover));
        painter.drawEllipse(QRectF(rect()));
    }
    Paint::icon(painter, m_glyph, QRectF(rect()), QColor::fromRgba(Theme::kText), height() * 0.62);
}
