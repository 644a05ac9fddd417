/*
 * Strokes the ring in the theme's colour and width, inset by half that width so the whole stroke
 * lies inside the rectangle, and maps focus reasons to the ring.
 */
#include "ui/widgets/focus_ring.h"

#include "ui/theme.h"

#include <QPainter>

namespace FocusRing {

namespace {

QPen ringPen()
{
    return QPen(QColor::fromRgba(Theme::kFocusRing), Theme::kFocusRingWidth);
}

QRectF inside(const QRectF& rect)
{
    const qreal half = Theme::kFocusRingWidth / 2;
    return rect.adjusted(half, half, -half, -half);
}

} // namespace

void paint(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Full opacity whatever the caller set; save() and restore() hand the caller's state back.
    painter.setOpacity(1);
    painter.setPen(ringPen());
    painter.setBrush(Qt::NoBrush);
    // The inner radius shrinks with the inset so the ring follows the outline: a radius of 6 with
    // a width of 2 gives 5, and never below zero.
    const qreal inner = std::max<qreal>(0, radius - Theme::kFocusRingWidth / 2);
    painter.drawRoundedRect(inside(rect), inner, inner);
    painter.restore();
}

void paintEllipse(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setPen(ringPen());
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(inside(rect));
    painter.restore();
}

std::optional<bool> visibleFor(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::MouseFocusReason:
        return false;
    default:
        return std::nullopt;
    }
}

} // namespace FocusRing
