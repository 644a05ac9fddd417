#include "ui/glass/liquid_glass_surface.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

LiquidGlassSurface::LiquidGlassSurface(QPoint origin, QMargins padding, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_origin(origin)
    , m_radius(radius)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(padding);
    m_layout->setSpacing(0);
}

void LiquidGlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill(Qt::white);
    fill.setAlphaF(Theme::kGlassFillPlain);
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1));
    painter.drawRoundedRect(box, m_radius, m_radius);
}
