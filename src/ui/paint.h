#pragma once

// Small painting helpers shared by the views.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;

namespace Paint {

// The centred part of a source of the given size that has the target's aspect ratio:
// what "scale to cover, centred" shows of the source. Inline, so that the glass helper
// program uses it without the rest of the views.
inline QRectF coverSource(const QSizeF& source, const QSizeF& target)
{
    if (source.isEmpty() || target.isEmpty())
        return QRectF(QPointF(), source);
    const qreal targetRatio = target.width() / target.height();
    if (source.width() / source.height() > targetRatio) {
        const qreal width = source.height() * targetRatio;
        return QRectF((source.width() - width) / 2, 0, width, source.height());
    }
    const qreal height = source.width() / targetRatio;
    return QRectF(0, (source.height() - height) / 2, source.width(), height);
}

// One line of text in the painter's font and pen, placed in the rectangle as drawText
// places it (horizontal and vertical alignment of flags). The line's shaping is kept for
// the next call with the same font and text: the home screen draws its few labels again
// with every video frame, and shaping them anew each time was a good part of that.
void text(QPainter& painter, const QRectF& rect, int flags, const QString& line);

// One glyph of the icon font, centred in the rectangle.
void icon(QPainter& painter, char16_t glyph, const QRectF& rect, const QColor& color, qreal pixelSize);

// Draws the outgoing and incoming content of a swap at progress t (0..1): each fades and
// scales about the rectangle's centre, the incoming one at outCubic(t), the outgoing one
// at inCubic(1 - t), so the old content leaves quickly and the new settles softly.
void crossFadeWithScale(QPainter& painter, const QRectF& rect, qreal t,
                        const std::function<void(QPainter&)>& outgoing,
                        const std::function<void(QPainter&)>& incoming);

} // namespace Paint
