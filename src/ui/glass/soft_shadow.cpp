#include "ui/glass/soft_shadow.h"

#include "ui/glass/backdrop_blur.h"

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace SoftShadow {
namespace {

// A blur this wide (a deviation in logical pixels) per step of reduction: the blurred
// image keeps at least this deviation in its own pixels, so scaling it up shows no steps.
constexpr qreal kBlurPerReduction = 2.5;
constexpr int kLargestReduction = 4;
// The panels of one window come in a handful of sizes.
constexpr qsizetype kKeptImages = 8;

struct Entry {
    QSize size;
    Shape shape;
    qreal ratio;
    QImage image;
};

QImage draw(QSize size, const Shape& shape, qreal ratio)
{
    const int reduction = std::clamp(static_cast<int>(shape.blur / kBlurPerReduction), 1, kLargestReduction);
    const int cell = std::max(1, qRound(reduction * ratio));
    const QSize full = (QSizeF(size) * ratio).toSize();
    QImage small((full + QSize(cell - 1, cell - 1)) / cell, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio / cell, ratio / cell);
        QPainterPath path;
        path.addRoundedRect(shape.body, shape.radius, shape.radius);
        painter.fillPath(path, QColor::fromRgba(shape.colour));
    }
    BackdropBlur::gaussianBlur(small, shape.blur * ratio / cell);
    QImage result = cell == 1 ? small : small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace

QImage image(QSize size, const Shape& shape, qreal ratio)
{
    static QList<Entry> kept;
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Entry& entry) {
        return entry.size == size && entry.shape == shape && qFuzzyCompare(entry.ratio, ratio);
    });
    if (found != kept.end()) {
        // The most recent first, so that the least used one goes first.
        Entry entry = std::move(*found);
        kept.erase(found);
        kept.prepend(std::move(entry));
        return kept.front().image;
    }
    kept.prepend({size, shape, ratio, draw(size, shape, ratio)});
    if (kept.size() > kKeptImages)
        kept.removeLast();
    return kept.front().image;
}

} // namespace SoftShadow
