#include "ui/paint.h"

#include "ui/easing.h"
#include "ui/fonts.h"

#include <QPainter>

namespace Paint {

void icon(QPainter& painter, char16_t glyph, const QRectF& rect, const QColor& color, qreal pixelSize)
{
    painter.save();
    painter.setFont(Fonts::icons(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

namespace {

void drawScaled(QPainter& painter, const QRectF& rect, qreal amount,
                const std::function<void(QPainter&)>& content)
{
    if (amount <= 0 || !content)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * amount);
    const QPointF centre = rect.center();
    painter.translate(centre);
    painter.scale(amount, amount);
    painter.translate(-centre);
    content(painter);
    painter.restore();
}

} // namespace

void crossFadeWithScale(QPainter& painter, const QRectF& rect, qreal t,
                        const std::function<void(QPainter&)>& outgoing,
                        const std::function<void(QPainter&)>& incoming)
{
    t = qBound<qreal>(0, t, 1);
    drawScaled(painter, rect, Easing::inCubic(1 - t), outgoing);
    drawScaled(painter, rect, Easing::outCubic(t), incoming);
}

} // namespace Paint
