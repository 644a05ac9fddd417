#include "ui/glass/liquid_dock_glass_surface.h"

#include "ui/background/cover_scale.h"
#include "ui/glass/backdrop_blur.h"
#include "ui/glass/soft_shadow.h"
#include "ui/theme.h"
#include "ui/widgets/backdrop_source.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace {

// A premultiplied pixel times a coverage of 255ths, rounded as the painter's
// DestinationIn rounds it.
QRgb timesCoverage(QRgb pixel, uint coverage)
{
    const auto channel = [coverage](uint value) {
        const uint product = value * coverage;
        return (product + (product >> 8) + 0x80) >> 8;
    };
    return qRgba(int(channel(uint(qRed(pixel)))), int(channel(uint(qGreen(pixel)))),
                 int(channel(uint(qBlue(pixel)))), int(channel(uint(qAlpha(pixel)))));
}

QPainterPath panelPath(const QRectF& panel, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(panel, radius, radius);
    return path;
}

} // namespace

LiquidDockGlassSurface::LiquidDockGlassSurface(QMargins padding, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(padding + shadowMargins());
    m_layout->setSpacing(0);
}

LiquidDockGlassSurface::~LiquidDockGlassSurface() = default;

QMargins LiquidDockGlassSurface::shadowMargins()
{
    const int spread = Theme::kDock.shadowSpread;
    return {spread, spread - Theme::kDock.shadowOffset, spread, spread + Theme::kDock.shadowOffset};
}

QRect LiquidDockGlassSurface::panelRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void LiquidDockGlassSurface::setBackdrop(BackdropSource* source)
{
    updateCover(false);
    disconnect(m_frameConnection);
    m_source = source;
    if (source)
        m_frameConnection =
            connect(source, &BackdropSource::frameChanged, this, &LiquidDockGlassSurface::backdropChanged);
    backdropChanged();
}

void LiquidDockGlassSurface::backdropChanged()
{
    m_backdropDirty = true;
    update(panelRect());
}

void LiquidDockGlassSurface::resizeEvent(QResizeEvent*)
{
    m_backdropDirty = true;
}

void LiquidDockGlassSurface::moveEvent(QMoveEvent*)
{
    m_backdropDirty = true;
}

void LiquidDockGlassSurface::rebuildBackdrop()
{
    m_backdropDirty = false;
    m_blurredPanelDirty = true;
    m_backdrop = {};
    const BackdropSource* background = m_source.data();
    if (!background)
        return;
    const qreal ratio = background->devicePixelRatioF();
    const QRect frame(QPoint(), (QSizeF(background->size()) * ratio).toSize());
    // Where this widget lies in the source, in the frame's pixels. Both live in one
    // window, so the global positions agree whether or not the window is shown.
    const QPointF offset = background->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    const int factor = std::max(1, qRound(Theme::kDock.blurDownscale * ratio));
    // Take a margin as wide as the blur reaches, so the panel's edges blur with what
    // really lies beside them instead of a clamped copy of their own pixels.
    const int reach = static_cast<int>(std::ceil(Theme::kDock.blurSigma * 3)) * factor;
    const QRectF wanted = QRectF(panelRect()).translated(offset);
    QRect source(QPoint(qFloor(wanted.left() * ratio), qFloor(wanted.top() * ratio)),
                 QPoint(qCeil(wanted.right() * ratio), qCeil(wanted.bottom() * ratio)));
    source = source.adjusted(-reach, -reach, reach, reach).intersected(frame);
    if (source.isEmpty())
        return;
    const QImage part = background->framePart(source);
    if (part.isNull())
        return;
    QImage small = BackdropBlur::shrink(part, part.rect(), factor);
    if (small.isNull())
        return;
    BackdropBlur::gaussianBlur(small, Theme::kDock.blurSigma);
    m_backdrop = std::move(small);
    // Averages of opaque pixels are opaque.
    m_backdropOpaque = part.format() == QImage::Format_RGB32;
    m_backdropCell = factor / ratio;
    m_backdropOrigin = QPointF(source.topLeft()) / ratio - offset;
}

QImage LiquidDockGlassSurface::shadowImage() const
{
    // A dark copy of the panel, a little narrower and lower, blurred, with the panel itself
    // cut out so a translucent panel does not darken over it.
    const qreal offset = Theme::kDock.shadowOffset;
    const QRectF body = QRectF(panelRect()).adjusted(8, 4 + offset, -8, offset);
    QImage shadow = SoftShadow::image(size(), {body, m_radius, Theme::kDockShadow, Theme::kDock.shadowBlur},
                                      devicePixelRatioF());
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(panelPath(panelRect(), m_radius), Qt::black);
    painter.end();
    return shadow;
}

void LiquidDockGlassSurface::rebuildLayers(bool glass)
{
    // The shadow, and over the blurred background the tint, the highlight and the border,
    // each drawn once onto a clear image as it would be drawn over the panel.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QRectF panel = panelRect();
    m_layersGlass = glass;
    m_overlays.clear();
    m_shadow = LayerPieces(shadowImage());
    // The panel's outline as coverage, in the pixels of its rectangle.
    m_panelPlace = LayerPieces::devicePixels(panel, ratio) & QRect(QPoint(), pixels);
    m_panelMask = QImage(m_panelPlace.size(), QImage::Format_ARGB32_Premultiplied);
    m_panelMask.fill(Qt::transparent);
    {
        QPainter painter(&m_panelMask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-QPointF(m_panelPlace.topLeft()) / ratio);
        painter.fillPath(panelPath(panel, m_radius), Qt::black);
    }
    m_panelWhole.assign(std::size_t(m_panelMask.height()), {m_panelMask.width(), m_panelMask.width()});
    for (int y = 0; y < m_panelMask.height(); ++y) {
        const auto* mask = reinterpret_cast<const QRgb*>(m_panelMask.constScanLine(y));
        const auto whole = [](QRgb coverage) { return qAlpha(coverage) == 255; };
        const auto* first = std::find_if(mask, mask + m_panelMask.width(), whole);
        if (first == mask + m_panelMask.width())
            continue;
        const auto last = std::find_if(std::make_reverse_iterator(mask + m_panelMask.width()),
                                        std::make_reverse_iterator(first), whole);
        m_panelWhole[std::size_t(y)] = {int(first - mask), int(last.base() - mask)};
    }
    m_blurredPanelDirty = true;
    const auto layer = [&](const std::function<void(QPainter&)>& draw) {
        m_overlays.push_back(LayerPieces::drawn(size(), ratio, draw));
    };

    layer([&](QPainter& painter) {
        QLinearGradient tint(panel.topLeft(), panel.bottomLeft());
        tint.setColorAt(0, QColor::fromRgba(glass ? Theme::kDockTintTop : Theme::kDockPlainTop));
        tint.setColorAt(1, QColor::fromRgba(glass ? Theme::kDockTintBottom : Theme::kDockPlainBottom));
        painter.fillPath(panelPath(panel, m_radius), tint);
    });
    // The highlight follows the top edge and its corners and fades out downwards.
    layer([&](QPainter& painter) {
        const QRectF inner = panel.adjusted(1.5, 1.5, -1.5, -1.5);
        QLinearGradient highlight(inner.topLeft(), QPointF(inner.left(), inner.top() + m_radius));
        highlight.setColorAt(0, QColor::fromRgba(Theme::kDockHighlight));
        highlight.setColorAt(1, Qt::transparent);
        painter.strokePath(panelPath(inner, m_radius - 1.5), QPen(QBrush(highlight), 1.2));
    });
    layer([&](QPainter& painter) {
        painter.strokePath(panelPath(panel.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5),
                           QPen(QColor::fromRgba(Theme::kDockBorder), 1));
    });
}

void LiquidDockGlassSurface::paintEvent(QPaintEvent* event)
{
    if (m_backdropDirty)
        rebuildBackdrop();
    const qreal ratio = devicePixelRatioF();
    const bool glass = !m_backdrop.isNull();
    if (m_layersRatio != ratio || m_layersSize != size() || m_layersGlass != glass) {
        m_layersRatio = ratio;
        m_layersSize = size();
        rebuildLayers(glass);
    }

    updateCover(glass && m_backdropOpaque);

    QPainter painter(this);
    m_shadow.draw(painter, event->rect(), ratio);

    // The blurred panel and the layers over it are in device pixels: drawn unscaled,
    // they are plain copies.
    const QRect exposed = LayerPieces::devicePixels(event->rect(), ratio);
    painter.scale(1 / ratio, 1 / ratio);
    if (glass)
        painter.drawImage(m_panelPlace.topLeft(), blurredPanel());
    for (const LayerPieces& overlay : m_overlays)
        overlay.draw(painter, exposed);
}

const QImage& LiquidDockGlassSurface::blurredPanel()
{
    // The blurred background, scaled up over the panel's rectangle, then cut to its
    // rounded outline by the mask: the pixels filling the outline with it would give, but
    // without rasterising the outline for every frame — the raster engine hands a shape of
    // that many rows to its threads and waits for them. Kept until the background changes:
    // a repaint of a small part of the dock between two video frames (the pill's pulse)
    // draws it as it was.
    if (!m_blurredPanelDirty && m_blurredPanel.size() == m_panelPlace.size())
        return m_blurredPanel;
    m_blurredPanelDirty = false;
    const qreal ratio = devicePixelRatioF();
    if (m_blurredPanel.size() != m_panelPlace.size())
        m_blurredPanel = QImage(m_panelPlace.size(), QImage::Format_ARGB32_Premultiplied);
    m_blurredPanel.setDevicePixelRatio(ratio);
    if (scaleBackdropOntoPanel())
        return m_blurredPanel;
    QPainter painter(&m_blurredPanel);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QPointF shift = -QPointF(m_panelPlace.topLeft()) / ratio;
    painter.translate(shift);
    QBrush blurred(m_backdrop);
    QTransform place;
    place.translate(m_backdropOrigin.x(), m_backdropOrigin.y());
    place.scale(m_backdropCell, m_backdropCell);
    blurred.setTransform(place);
    painter.fillRect(QRectF(QPointF(m_panelPlace.topLeft()) / ratio, QSizeF(m_panelPlace.size()) / ratio),
                     blurred);
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(QPoint(0, 0), m_panelMask);
    painter.end();
    return m_blurredPanel;
}

bool LiquidDockGlassSurface::scaleBackdropOntoPanel()
{
    // The same sampling as the smooth brush's (pixel centres mapped alike; the weights
    // finer), without the painter's per-pixel transform: an opaque backdrop scaled as the
    // video is, then cut by the mask as DestinationIn cuts.
    if (!m_backdropOpaque)
        return false;
    const qreal ratio = devicePixelRatioF();
    const qreal step = 1 / (ratio * m_backdropCell);
    const QRectF from((m_panelPlace.left() / ratio - m_backdropOrigin.x()) / m_backdropCell,
                      (m_panelPlace.top() / ratio - m_backdropOrigin.y()) / m_backdropCell,
                      m_panelPlace.width() * step, m_panelPlace.height() * step);
    // The backdrop's opaque pixels read as they are, in the layout of RGB32.
    const QImage opaque(m_backdrop.constBits(), m_backdrop.width(), m_backdrop.height(),
                        m_backdrop.bytesPerLine(), QImage::Format_RGB32);
    if (!scalePart(opaque, from, m_panelPlace.size(), QRect(QPoint(), m_panelPlace.size()),
                   m_blurredPanel.bits(), m_blurredPanel.bytesPerLine()))
        return false;
    // Only the columns beside the part the outline covers whole: the rounded ends and the
    // edges.
    const int width = m_blurredPanel.width();
    const int height = m_blurredPanel.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_blurredPanel.scanLine(y));
        const auto* mask = reinterpret_cast<const QRgb*>(m_panelMask.constScanLine(y));
        const auto cut = [&](int begin, int end) {
            for (int x = begin; x < end; ++x) {
                const uint coverage = qAlpha(mask[x]);
                line[x] = coverage == 0 ? 0 : timesCoverage(line[x], coverage);
            }
        };
        const auto [first, end] = m_panelWhole[std::size_t(y)];
        cut(0, first);
        cut(end, width);
    }
    return true;
}

void LiquidDockGlassSurface::updateCover(bool opaque)
{
    BackdropSource* source = m_source.data();
    if (!source)
        return;
    if (opaque) {
        // The blurred panel is opaque wherever its outline covers whole pixels: all of it
        // but the rounded corners and the edges' pixels, which are left out to be safe.
        const QRect panel = panelRect();
        const int corner = qCeil(m_radius);
        QRegion inside(panel.adjusted(corner, 1, -corner, -1));
        inside += panel.adjusted(1, corner, -1, -corner);
        source->setCover(this, inside);
        m_covering = true;
    } else if (m_covering) {
        // The source may have left the panel's inside undrawn in this very paint.
        source->setCover(this, {});
        source->update();
        m_covering = false;
    }
}
