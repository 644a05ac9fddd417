/*
 * Checks two helpers for drawing a mostly transparent layer. LayerPieces takes the layer image and
 * a placement offset. It keeps only part of the layer's pixels, yet it must draw exactly what
 * compositing the whole layer would, and it must skip pieces that miss the exposed rectangle.
 * CachedLayer must run its drawing callback again only when the key, the size or the pixel ratio
 * changes. Layers come from layerOf and are drawn over a busy pattern from background, so a
 * missing or wrongly blended pixel changes the compared images.
 */
#include "ui/layer_pieces.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A background with something in every pixel, so that a piece blended wrongly shows.
QImage background(QSize size)
{
    // An opaque format for both compared images, so they can differ only in their pixels, never in
    // alpha.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 5) % 256, (y * 3) % 256, (x + y) % 256));
    return image;
}

QImage layerOf(QSize size, const std::function<void(QPainter&)>& draw)
{
    // The layer starts fully transparent, so only what draw paints has any alpha, and that is all
    // the pieces may need to hold.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    // Antialiasing leaves partly transparent edge pixels, so the pieces must carry soft edges
    // exactly for the comparison to hold.
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return layer;
}

TEST(LayerPieces, DrawTheWholeLayersPixelsFromWhatHoldsAnything)
{
    const QSize size(403, 301);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> draw;
        // At most this share of the layer is kept.
        double kept;
    };
    // Each case is mostly empty space, and each bound is a share of the 403 × 301 = 121303 pixels
    // of the layer.
    const Case cases[] = {
        {"outline",
         [](QPainter& p) {
             p.setPen(QPen(QColor(0, 0, 0, 31), 1));
             // The half-pixel offset centres the 1-pixel pen on pixel rows, so the outline hugs
             // the image edges with rounded 22-pixel corners.
             p.drawRoundedRect(QRectF(0.5, 0.5, 402, 300), 22, 22);
         },
         0.4},
        {"corners",
         [](QPainter& p) {
             QPainterPath outside;
             outside.addRect(QRectF(0, 0, 403, 301));
             QPainterPath card;
             card.addRoundedRect(QRectF(0, 0, 403, 301), 22, 22);
             // The full rectangle minus the rounded card leaves only the four corner slivers
             // outside the radius.
             p.fillPath(outside.subtracted(card), QColor(240, 236, 230));
         },
         0.25},
        {"translucent band",
         [](QPainter& p) {
             // Alpha falls from 200 at y = 40 to 0 at y = 90, so the band's lower rows carry
             // little or nothing.
             QLinearGradient fade(0, 40, 0, 90);
             fade.setColorAt(0, QColor(255, 255, 255, 200));
             fade.setColorAt(1, Qt::transparent);
             p.fillRect(QRectF(30, 40, 300, 50), fade);
         },
         0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage layer = layerOf(size, c.draw);
        // The pieces are placed at (5, 7), the same offset the reference drawing uses on a
        // background 10 pixels larger each way.
        const LayerPieces pieces(layer, QPoint(5, 7));
        // For the corners case, a bound of 0.25 allows at most 30325 of the 121303 pixels.
        EXPECT_LE(double(pieces.pixelCount()) / (size.width() * size.height()), c.kept);

        QImage whole = background(size + QSize(10, 10));
        // The reference is the whole layer composited in one call onto an identical background.
        QPainter(&whole).drawImage(QPoint(5, 7), layer);
        QImage drawn = background(size + QSize(10, 10));
        QPainter painter(&drawn);
        // The whole target is exposed, so every piece must be drawn. Equality then shows the
        // pieces together match the whole layer pixel for pixel.
        pieces.draw(painter, drawn.rect());
        painter.end();
        EXPECT_EQ(drawn, whole);
    }
}

TEST(LayerPieces, DrawOnlyWhatMeetsTheExposedRectangle)
{
    // Two blobs far apart are two pieces; a repaint of the first's corner leaves the second.
    const QImage layer = layerOf({200, 100}, [](QPainter& p) {
        p.fillRect(QRect(0, 0, 40, 20), Qt::red);
        p.fillRect(QRect(140, 70, 60, 30), Qt::red);
    });
    const LayerPieces pieces(layer);
    QImage target(200, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    // The exposed 10 × 10 corner meets only the first blob, so only its piece is drawn.
    pieces.draw(painter, QRect(0, 0, 10, 10));
    painter.end();
    EXPECT_EQ(target.pixel(5, 5), QColor(Qt::red).rgb());
    // (150, 90) lies inside the second blob; it stays white only if that piece was skipped.
    EXPECT_EQ(target.pixel(150, 90), QColor(Qt::white).rgb());
    // A layer with nothing drawn yields no pieces at all.
    EXPECT_TRUE(LayerPieces(layerOf({50, 50}, [](QPainter&) {})).isEmpty());
}

TEST(CachedLayer, DrawsAfreshOnlyWhenTheKeyTheSizeOrTheRatioChange)
{
    CachedLayer<int> layer;
    int drawings = 0;
    QImage target(60, 40, QImage::Format_RGB32);
    // Draws a square whose colour depends on the key, and returns the target's pixel in it.
    const auto paint = [&](int key, QSize size, qreal ratio) {
        target.fill(Qt::white);
        QPainter painter(&target);
        // The callback runs only when the cache draws afresh, so counting its calls tells a reuse
        // from a redraw.
        layer.draw(painter, QRect(QPoint(), size), size, ratio, key, [&](QPainter& p) {
            ++drawings;
            p.fillRect(QRect(10, 10, 20, 10), key == 1 ? Qt::red : Qt::blue);
        });
        painter.end();
        // (15, 15) lies inside the square at (10, 10, 20 × 10).
        return target.pixel(15, 15);
    };
    const QSize size(60, 40);
    struct Step {
        int key;
        QSize size;
        qreal ratio;
        int drawingsAfter;
        QRgb seen;
    };
    const QRgb red = QColor(Qt::red).rgb();
    const QRgb blue = QColor(Qt::blue).rgb();
    // Traced: key 1 twice gives one drawing; key 2 gives the second, and its repeat still 2. Width
    // 50 gives 3 and ratio 2 gives 4. Key 1 again gives 5 and red, so an earlier key's image is
    // drawn again rather than reused.
    const Step steps[] = {
        {1, size, 1, 1, red},      {1, size, 1, 1, red},      {2, size, 1, 2, blue},    {2, size, 1, 2, blue},
        {2, {50, 40}, 1, 3, blue}, {2, {50, 40}, 2, 4, blue}, {1, {50, 40}, 2, 5, red},
    };
    for (const Step& step : steps) {
        // The colour is checked even on reuse, so a cached image must still reach the target.
        EXPECT_EQ(paint(step.key, step.size, step.ratio), step.seen) << "key " << step.key;
        EXPECT_EQ(drawings, step.drawingsAfter) << "key " << step.key;
    }
}

} // namespace
