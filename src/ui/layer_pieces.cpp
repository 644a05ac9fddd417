#include "ui/layer_pieces.h"

#include <QPainter>
#include <algorithm>

namespace {

// The layer is looked at in tiles of this size; neighbouring tiles of one band that hold
// anything become one piece, narrowed to the columns that hold anything. Shorter bands
// leave out more clear pixels but make more pieces, each a draw call of its own.
constexpr int kTileWidth = 32;
constexpr int kBandRows = 8;

bool holdsAnything(const QImage& layer, const QRect& tile)
{
    for (int y = tile.top(); y <= tile.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = tile.left(); x <= tile.right(); ++x) {
            if (line[x] != 0)
                return true;
        }
    }
    return false;
}

// The run narrowed to the columns that hold anything: the sides of an outline are a pixel
// or two wide, not a tile.
QRect heldColumns(const QImage& layer, const QRect& run)
{
    int first = run.right();
    int last = run.left();
    for (int y = run.top(); y <= run.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = run.left(); x <= run.right(); ++x) {
            if (line[x] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return QRect(QPoint(first, run.top()), QPoint(last, run.bottom()));
}

} // namespace

LayerPieces::LayerPieces(const QImage& layer, QPoint origin)
{
    if (layer.isNull())
        return;
    const QImage pixels = layer.format() == QImage::Format_ARGB32_Premultiplied
                              ? layer
                              : layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The runs of tiles that hold anything, band by band; a run that continues one of the
    // band above over the same columns (the sides of an outline, say) joins it, so that
    // a tall thin layer is a few pieces rather than one per band.
    std::vector<QRect> runs;
    for (int top = 0; top < pixels.height(); top += kBandRows) {
        const int rows = std::min(kBandRows, pixels.height() - top);
        int runStart = -1;
        for (int left = 0;; left += kTileWidth) {
            const bool inside = left < pixels.width();
            const bool held =
                inside && holdsAnything(pixels, QRect(left, top, std::min(kTileWidth, pixels.width() - left), rows));
            if (held && runStart < 0)
                runStart = left;
            if (!held && runStart >= 0) {
                runs.push_back(
                    heldColumns(pixels, QRect(runStart, top, std::min(left, pixels.width()) - runStart, rows)));
                runStart = -1;
            }
            if (!inside)
                break;
        }
    }
    std::vector<QRect> areas;
    for (const QRect& run : runs) {
        auto above = std::find_if(areas.begin(), areas.end(), [&run](const QRect& area) {
            return area.left() == run.left() && area.right() == run.right() && area.bottom() + 1 == run.top();
        });
        if (above != areas.end())
            above->setBottom(run.bottom());
        else
            areas.push_back(run);
    }
    for (const QRect& area : areas) {
        QImage piece = pixels.copy(area);
        piece.setDevicePixelRatio(1);
        m_pieces.push_back({area.translated(origin), std::move(piece)});
    }
}

LayerPieces LayerPieces::drawn(QSize size, qreal ratio, const std::function<void(QPainter&)>& draw)
{
    QImage layer((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return {};
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return LayerPieces(layer);
}

QRect LayerPieces::devicePixels(const QRectF& logical, qreal ratio)
{
    return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect();
}

void LayerPieces::draw(QPainter& painter, const QRect& exposed, qreal ratio) const
{
    painter.save();
    painter.scale(1 / ratio, 1 / ratio);
    draw(painter, devicePixels(exposed, ratio));
    painter.restore();
}

void LayerPieces::draw(QPainter& painter, const QRect& exposed) const
{
    for (const Piece& piece : m_pieces) {
        if (piece.place.intersects(exposed))
            painter.drawImage(piece.place.topLeft(), piece.image);
    }
}

qint64 LayerPieces::pixelCount() const
{
    qint64 count = 0;
    for (const Piece& piece : m_pieces)
        count += qint64(piece.place.width()) * piece.place.height();
    return count;
}
