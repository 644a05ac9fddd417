/*
 * Fills its whole rectangle with one colour at a fixed one-pixel height.
 */
#include "ui/widgets/hairline.h"

#include <QPainter>

Hairline::Hairline(QRgb color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(m_color));
}
