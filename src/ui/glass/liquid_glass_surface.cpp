#include "ui/glass/liquid_glass_surface.h"

#include "ui/glass/glass_images.h"
#include "ui/glass/soft_shadow.h"
#include "ui/layer_pieces.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath outline(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The panel's soft drop shadow, drawn by a sibling just behind the panel because it
// falls outside the panel's own rectangle. It leaves the area under the translucent
// panel alone and never takes the pointer.
class GlassShadow : public QWidget {
public:
    GlassShadow(qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    static QMargins margins()
    {
        const int reach = Theme::kGlass.shadowReach;
        return {reach, reach, reach, reach + Theme::kGlass.shadowOffset};
    }

    void follow(const QRect& panelGeometry) { setGeometry(panelGeometry.marginsAdded(margins())); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Drawn once per size and kept as a layer: over the home video it is painted
        // again with every frame, and clipping to the outline rasterised it each time.
        const qreal ratio = devicePixelRatioF();
        QPainter painter(this);
        m_layer.draw(painter, event->rect(), size(), ratio, true, [&](QPainter& layer) {
            const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(margins()));
            const QImage shadow = SoftShadow::image(
                size(), {panel, m_radius, Theme::kGlassShadow, Theme::kGlass.shadowBlur}, ratio);
            QPainterPath around;
            around.addRect(QRectF(rect()));
            layer.setClipPath(around.subtracted(outline(panel, m_radius)));
            layer.drawImage(QPointF(0, Theme::kGlass.shadowOffset), shadow);
        });
    }

private:
    qreal m_radius;
    CachedLayer<bool> m_layer;
};

} // namespace

LiquidGlassSurface::LiquidGlassSurface(QPoint origin, QMargins padding, qreal radius, QWidget* parent,
                                       GlassImages* images)
    : QWidget(parent)
    , m_origin(origin)
    , m_radius(radius)
    , m_layout(new QHBoxLayout(this))
    , m_images(images ? images : GlassImages::shared())
{
    m_layout->setContentsMargins(padding);
    m_layout->setSpacing(0);
    placeShadow();
    // The image of a panel's first paint arrives a moment later, unless it was cached. A
    // failure is not reported: the panel keeps its plain look.
    connect(m_images, &GlassImages::imageReady, this, qOverload<>(&QWidget::update));
}

LiquidGlassSurface::~LiquidGlassSurface()
{
    delete m_shadow;
}

const QImage& LiquidGlassSurface::glass() const
{
    m_glass = m_images ? m_images->image(size(), QPointF(m_origin), devicePixelRatioF()) : QImage();
    return m_glass;
}

bool LiquidGlassSurface::showsShader() const
{
    return !glass().isNull();
}

bool LiquidGlassSurface::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        delete m_shadow;
        placeShadow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        placeShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LiquidGlassSurface::placeShadow()
{
    QWidget* parent = parentWidget();
    if (!parent || m_placingShadow)
        return;
    m_placingShadow = true;
    auto* shadow = static_cast<GlassShadow*>(m_shadow.data());
    if (!shadow) {
        shadow = new GlassShadow(m_radius, parent);
        m_shadow = shadow;
    }
    shadow->follow(geometry());
    shadow->stackUnder(this);
    shadow->setVisible(isVisibleTo(parent));
    m_placingShadow = false;
}

void LiquidGlassSurface::paintEvent(QPaintEvent* event)
{
    // Drawn once per size and glass image and kept as a layer: over the home video the
    // panel is painted again with every frame, and clipping to its outline and stroking
    // its border rasterised both each time.
    const QImage& image = glass();
    QPainter painter(this);
    m_layer.draw(painter, event->rect(), size(), devicePixelRatioF(), image.isNull() ? 0 : image.cacheKey(),
                 [&](QPainter& layer) { paintPanel(layer, image); });
}

void LiquidGlassSurface::paintPanel(QPainter& painter, const QImage& image) const
{
    const QRectF bounds(rect());
    painter.setClipPath(outline(bounds, m_radius));
    if (!image.isNull())
        painter.drawImage(bounds, image);

    QColor fill(Qt::white);
    fill.setAlphaF(float(image.isNull() ? Theme::kGlass.fillPlain : Theme::kGlass.fillWithShader));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor::fromRgba(Theme::kGlassBorder), 1));
    const QRectF box = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, m_radius - 0.5, m_radius - 0.5);
}
