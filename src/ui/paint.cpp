/*
 * Draws single text lines and icon glyphs through a shared cache of prepared QStaticText layouts,
 * and cross-fades two contents by fading and scaling each about a rectangle's centre. icon() sets
 * the icon font and pen and sends its glyph through text(), so icons use the same cache.
 * crossFadeWithScale clamps the progress and passes each side, with its eased amount, to
 * drawScaled.
 */
#include "ui/paint.h"

#include "ui/easing.h"
#include "ui/fonts.h"

#include <QCache>
#include <QFont>
#include <QHashFunctions>
#include <QPainter>
#include <QStaticText>

namespace {

// A line as it was shaped: its font (every attribute, letter spacing too) and its text.
struct ShapedKey {
    QFont font;
    QString line;
    // Equality and the hash below both cover the whole font, so the same text in another size,
    // weight or letter spacing is shaped and cached on its own.
    friend bool operator==(const ShapedKey&, const ShapedKey&) = default;
};

size_t qHash(const ShapedKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.line);
}

} // namespace

namespace Paint {

void text(QPainter& painter, const QRectF& rect, int flags, const QString& line)
{
    // A few dozen lines cover every label of the window; a clock's line changes each
    // second and the old ones drop out.
    static QCache<ShapedKey, QStaticText> shaped(64);
    const ShapedKey key{painter.font(), line};
    QStaticText* laidOut = shaped.object(key);
    if (!laidOut) {
        laidOut = new QStaticText(line);
        laidOut->setTextFormat(Qt::PlainText);
        laidOut->setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared once, with no transform, in the painter's current font; later calls with the
        // same key only look it up and draw it.
        laidOut->prepare(QTransform(), painter.font());
        shaped.insert(key, laidOut);
    }
    const QSizeF size = laidOut->size();
    qreal x = rect.left();
    // The alignment is worked out from the prepared size. For example, a 40-wide line centred
    // horizontally in a 100-wide rectangle starts 30 in from the left. With neither alignment
    // flag, the line sits at the rectangle's top left.
    if (flags & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    else if (flags & Qt::AlignRight)
        x = rect.right() - size.width();
    qreal y = rect.top();
    if (flags & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - size.height()) / 2;
    else if (flags & Qt::AlignBottom)
        y = rect.bottom() - size.height();
    painter.drawStaticText(QPointF(x, y), *laidOut);
}

void icon(QPainter& painter, char16_t glyph, const QRectF& rect, const QColor& color, qreal pixelSize)
{
    painter.save();
    painter.setFont(Fonts::icons(pixelSize));
    painter.setPen(color);
    text(painter, rect, Qt::AlignCenter, QString(QChar(glyph)));
    painter.restore();
}

namespace {

void drawScaled(QPainter& painter, const QRectF& rect, qreal amount,
                const std::function<void(QPainter&)>& content)
{
    // A side whose eased amount has reached 0, or that has no content, is not drawn. The opacity
    // is multiplied into the painter's own, so an outer fade still applies.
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
