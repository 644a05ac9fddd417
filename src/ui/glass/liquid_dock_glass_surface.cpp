#include "ui/glass/liquid_dock_glass_surface.h"

#include "ui/glass/backdrop_blur.h"
#include "ui/glass/soft_shadow.h"
#include "ui/theme.h"
#include "ui/widgets/backdrop_source.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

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
    m_shadow = {};
    m_backdropDirty = true;
}

void LiquidDockGlassSurface::moveEvent(QMoveEvent*)
{
    m_backdropDirty = true;
}

void LiquidDockGlassSurface::rebuildBackdrop()
{
    m_backdropDirty = false;
    m_backdrop = {};
    if (!m_source)
        return;
    const QImage frame = m_source->frame();
    if (frame.isNull())
        return;
    const qreal ratio = frame.devicePixelRatio();
    // Where this widget lies in the source, in the frame's pixels. Both live in one
    // window, so the global positions agree whether or not the window is shown.
    const QPointF offset = m_source->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    const int factor = std::max(1, qRound(Theme::kDock.blurDownscale * ratio));
    // Take a margin as wide as the blur reaches, so the panel's edges blur with what
    // really lies beside them instead of a clamped copy of their own pixels.
    const int reach = static_cast<int>(std::ceil(Theme::kDock.blurSigma * 3)) * factor;
    const QRectF wanted = QRectF(panelRect()).translated(offset);
    QRect source(QPoint(qFloor(wanted.left() * ratio), qFloor(wanted.top() * ratio)),
                 QPoint(qCeil(wanted.right() * ratio), qCeil(wanted.bottom() * ratio)));
    source = source.adjusted(-reach, -reach, reach, reach).intersected(frame.rect());
    QImage small = BackdropBlur::shrink(frame, source, factor);
    if (small.isNull())
        return;
    BackdropBlur::gaussianBlur(small, Theme::kDock.blurSigma);
    m_backdrop = std::move(small);
    m_backdropCell = factor / ratio;
    m_backdropOrigin = QPointF(source.topLeft()) / ratio - offset;
}

void LiquidDockGlassSurface::rebuildShadow()
{
    // A dark copy of the panel, a little narrower and lower, blurred, with the panel itself
    // cut out so a translucent panel does not darken over it.
    const qreal offset = Theme::kDock.shadowOffset;
    const QRectF body = QRectF(panelRect()).adjusted(8, 4 + offset, -8, offset);
    m_shadow = SoftShadow::image(size(), {body, m_radius, Theme::kDockShadow, Theme::kDock.shadowBlur},
                                 devicePixelRatioF());
    QPainter painter(&m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(panelPath(panelRect(), m_radius), Qt::black);
}

void LiquidDockGlassSurface::paintEvent(QPaintEvent*)
{
    if (m_backdropDirty)
        rebuildBackdrop();
    if (m_shadow.isNull() || !qFuzzyCompare(m_shadow.devicePixelRatio(), devicePixelRatioF()))
        rebuildShadow();

    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF panel = panelRect();
    const QPainterPath outline = panelPath(panel, m_radius);
    if (!m_backdrop.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QBrush blurred(m_backdrop);
        QTransform place;
        place.translate(m_backdropOrigin.x(), m_backdropOrigin.y());
        place.scale(m_backdropCell, m_backdropCell);
        blurred.setTransform(place);
        painter.fillPath(outline, blurred);
    }

    QLinearGradient tint(panel.topLeft(), panel.bottomLeft());
    const bool glass = !m_backdrop.isNull();
    tint.setColorAt(0, QColor::fromRgba(glass ? Theme::kDockTintTop : Theme::kDockPlainTop));
    tint.setColorAt(1, QColor::fromRgba(glass ? Theme::kDockTintBottom : Theme::kDockPlainBottom));
    painter.fillPath(outline, tint);

    // The highlight follows the top edge and its corners and fades out downwards.
    const QRectF inner = panel.adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient highlight(inner.topLeft(), QPointF(inner.left(), inner.top() + m_radius));
    highlight.setColorAt(0, QColor::fromRgba(Theme::kDockHighlight));
    highlight.setColorAt(1, Qt::transparent);
    painter.strokePath(panelPath(inner, m_radius - 1.5), QPen(QBrush(highlight), 1.2));

    painter.strokePath(panelPath(panel.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5),
                       QPen(QColor::fromRgba(Theme::kDockBorder), 1));
}
