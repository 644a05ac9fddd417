#pragma once

// A drawn layer that is clear almost everywhere — a shadow, an outline, a highlight —
// kept as the pieces of it that hold anything. Over the home video such layers are drawn
// again with every frame; blending their clear pixels was most of the cost of it. Each
// piece is a plain copy of the layer's pixels, so drawing the pieces gives exactly the
// pixels drawing the whole layer would.

#include <QImage>
#include <QRect>
#include <functional>
#include <vector>

class QPainter;

class LayerPieces {
public:
    LayerPieces() = default;
    // From an image in Format_ARGB32_Premultiplied, in device pixels; origin is where its
    // top-left pixel is drawn.
    explicit LayerPieces(const QImage& layer, QPoint origin = {});
    // The layer draw paints, anti-aliased, onto a clear image of the logical size at the
    // pixel ratio (the painter in logical coordinates).
    static LayerPieces drawn(QSize size, qreal ratio, const std::function<void(QPainter&)>& draw);
    // A logical rectangle in device pixels, grown to whole pixels.
    static QRect devicePixels(const QRectF& logical, qreal ratio);

    bool isEmpty() const { return m_pieces.empty(); }
    // Draws the pieces that meet exposed, one to one: the painter works in device pixels.
    void draw(QPainter& painter, const QRect& exposed) const;
    // The same from a painter in logical coordinates at the ratio; exposed is logical.
    void draw(QPainter& painter, const QRect& exposed, qreal ratio) const;
    // How many pixels the pieces hold, for the tests.
    qint64 pixelCount() const;

private:
    struct Piece {
        QRect place;
        QImage image;
    };
    std::vector<Piece> m_pieces;
};

// A layer drawn again only when what it shows changes; in between, each paint copies its
// pieces. What it shows is told by a key that compares equal while the picture is the
// same (a tuple of the states the drawing reads), besides the size and the pixel ratio.
template <typename Key> class CachedLayer {
public:
    // Draws the layer for key from a painter in logical coordinates; paint draws it afresh
    // onto a clear layer of the size when the key, the size or the ratio changed.
    void draw(QPainter& painter, const QRect& exposed, QSize size, qreal ratio, const Key& key,
              const std::function<void(QPainter&)>& paint)
    {
        if (!m_drawn || m_size != size || m_ratio != ratio || !(m_key == key)) {
            m_pieces = LayerPieces::drawn(size, ratio, paint);
            m_drawn = true;
            m_size = size;
            m_ratio = ratio;
            m_key = key;
        }
        m_pieces.draw(painter, exposed, ratio);
    }

private:
    LayerPieces m_pieces;
    bool m_drawn = false;
    QSize m_size;
    qreal m_ratio = 0;
    Key m_key{};
};
