/*
 * Draws the home dock's glass panel: a soft drop shadow, then the background's picture under the
 * panel shrunk and blurred, then a tint, a top highlight and a border, all clipped to one rounded
 * rectangle. The layout's margins add room around the panel for the shadow. Both images are cached
 * and rebuilt on paint: the backdrop after the frame changes or the widget moves or resizes, the
 * shadow after a resize or a change of device pixel ratio. The backdrop comes from a callback set
 * through setBackdrop, which setBackground fills with the background's frame.
 */
#include "ui/glass/dock_glass_surface.h"

#include "ui/background/home_video_background.h"
#include "ui/glass/backdrop_blur.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The shadow's blur, in quarter-size pixels (about 10 px on the screen).
constexpr qreal kShadowSigma = 2.5;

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

// Room for the shadow, shifted down by its offset: the top margin loses what the bottom gains.
QMargins LiquidDockGlassSurface::shadowMargins()
{
    const int spread = Theme::kDockShadowSpread;
    return {spread, spread - Theme::kDockShadowOffset, spread, spread + Theme::kDockShadowOffset};
}

QRect LiquidDockGlassSurface::panelRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void LiquidDockGlassSurface::setBackground(HomeVideoBackground* background)
{
    if (!background) {
        setBackdrop(nullptr, {});
        return;
    }
    QPointer<HomeVideoBackground> source(background);
    // The QPointer makes the callback return a null image once the background is gone, which
    // rebuildBackdrop treats as no backdrop.
    setBackdrop(background, [source] { return source ? source->frame() : QImage(); });
    // Connected only after setBackdrop, whose disconnect of the previous connection would
    // otherwise cut this one as well.
    m_frameConnection = connect(background, &HomeVideoBackground::frameChanged, this,
                                &LiquidDockGlassSurface::backdropChanged);
}

void LiquidDockGlassSurface::setBackdrop(QWidget* source, std::function<QImage()> frame)
{
    disconnect(m_frameConnection);
    m_source = source;
    m_frame = source ? std::move(frame) : std::function<QImage()>();
    backdropChanged();
}

void LiquidDockGlassSurface::backdropChanged()
{
    // Only marks the backdrop; several frame changes between paints cost one rebuild.
    m_backdropDirty = true;
    update(panelRect());
}

void LiquidDockGlassSurface::resizeEvent(QResizeEvent*)
{
    // The shadow depends on size alone, so a move keeps it while the backdrop, which depends on
    // position, is redone.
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
    if (!m_source || !m_frame)
        return;
    const QImage frame = m_frame();
    if (frame.isNull())
        return;
    const qreal ratio = frame.devicePixelRatio();
    // Where this widget lies in the source, in the frame's pixels. Both live in one
    // window, so the global positions agree whether or not the window is shown.
    const QPointF offset = m_source->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    // The factor is in frame pixels, so a higher ratio shrinks by more and the blur looks the same
    // size on screen.
    const int factor = std::max(1, qRound(Theme::kDockBlurDownscale * ratio));
    // Take a margin as wide as the blur reaches, so the panel's edges blur with what
    // really lies beside them instead of a clamped copy of their own pixels.
    const int reach = static_cast<int>(std::ceil(Theme::kDockBlurSigma * 3)) * factor;
    const QRectF wanted = QRectF(panelRect()).translated(offset);
    // Rounded outwards to whole frame pixels; this QPoint pair makes an inclusive rectangle.
    QRect source(QPoint(qFloor(wanted.left() * ratio), qFloor(wanted.top() * ratio)),
                 QPoint(qCeil(wanted.right() * ratio), qCeil(wanted.bottom() * ratio)));
    // The margin can be cut at the frame's edges, so the origin below comes from this clipped
    // rectangle rather than from the panel.
    source = source.adjusted(-reach, -reach, reach, reach).intersected(frame.rect());
    QImage small = BackdropBlur::shrink(frame, source, factor);
    if (small.isNull())
        return;
    BackdropBlur::gaussianBlur(small, Theme::kDockBlurSigma);
    m_backdrop = std::move(small);
    // Each shrunk pixel spans factor frame pixels, factor / ratio logical ones: a factor of 8 at
    // ratio 2 gives 4.
    m_backdropCell = factor / ratio;
    m_backdropOrigin = QPointF(source.topLeft()) / ratio - offset;
}

void LiquidDockGlassSurface::rebuildShadow()
{
    // A dark copy of the panel, blurred at a quarter of the size, lowered a little, with
    // the panel itself cut out so a translucent panel does not darken over it.
    const qreal ratio = devicePixelRatioF();
    const int cell = std::max(1, qRound(Theme::kDockBlurDownscale * ratio));
    const QSize full = (QSizeF(size()) * ratio).toSize();
    // Rounded up so the last partial cell is kept: 401 device pixels at a cell of 4 give 101.
    QImage small((full + QSize(cell - 1, cell - 1)) / cell, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        // Lets the panel be drawn in logical coordinates straight onto the small image.
        painter.scale(ratio / cell, ratio / cell);
        const qreal offset = Theme::kDockShadowOffset;
        const QRectF body = QRectF(panelRect()).adjusted(8, 4 + offset, -8, offset);
        painter.fillPath(panelPath(body, m_radius), QColor::fromRgba(Theme::kDockShadow));
    }
    BackdropBlur::gaussianBlur(small, kShadowSigma);
    // The ratio makes the full-size image cover the widget exactly when drawn at the origin.
    m_shadow = small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_shadow.setDevicePixelRatio(ratio);
    QPainter painter(&m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clearing cuts the panel's shape out of the shadow.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(panelPath(panelRect(), m_radius), Qt::black);
}

void LiquidDockGlassSurface::paintEvent(QPaintEvent*)
{
    if (m_backdropDirty)
        rebuildBackdrop();
    // A ratio change, as when the window moves to another screen, needs the shadow at the new
    // resolution.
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
        // Maps each shrunk pixel onto its cell in widget coordinates; smooth filtering spreads it
        // into a soft blur.
        place.scale(m_backdropCell, m_backdropCell);
        blurred.setTransform(place);
        painter.fillPath(outline, blurred);
    }

    QLinearGradient tint(panel.topLeft(), panel.bottomLeft());
    // Without a backdrop the plain colours stand in for the glass tint.
    const bool glass = !m_backdrop.isNull();
    tint.setColorAt(0, QColor::fromRgba(glass ? Theme::kDockTintTop : Theme::kDockPlainTop));
    tint.setColorAt(1, QColor::fromRgba(glass ? Theme::kDockTintBottom : Theme::kDockPlainBottom));
    painter.fillPath(outline, tint);

    // The highlight follows the top edge and its corners and fades out downwards.
    const QRectF inner = panel.adjusted(1.5, 1.5, -1.5, -1.5);
    // The gradient spans one corner radius, so the highlight is gone by the end of the top
    // corners' arcs.
    QLinearGradient highlight(inner.topLeft(), QPointF(inner.left(), inner.top() + m_radius));
    highlight.setColorAt(0, QColor::fromRgba(Theme::kDockHighlight));
    highlight.setColorAt(1, Qt::transparent);
    // Inset and radius both shrink by 1.5 so the highlight stays concentric with the outline.
    painter.strokePath(panelPath(inner, m_radius - 1.5), QPen(QBrush(highlight), 1.2));

    // The half-pixel inset centres the 1 px pen on the panel's outermost pixels, so the border is
    // crisp and inside.
    painter.strokePath(panelPath(panel.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5),
                       QPen(QColor::fromRgba(Theme::kDockBorder), 1));
}
