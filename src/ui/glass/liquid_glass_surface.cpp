#include "ui/glass/liquid_glass_surface.h"

#include "ui/glass/glass_images.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QPainterPath outline(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// One pass of a running-sum box blur over a line of alpha values.
void blurLine(uchar* line, int count, std::ptrdiff_t step, int radius, std::vector<uchar>& copy)
{
    copy.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        copy[static_cast<std::size_t>(i)] = line[i * step];
    const int width = 2 * radius + 1;
    int sum = 0;
    auto at = [&](int i) { return i < 0 || i >= count ? 0 : int(copy[static_cast<std::size_t>(i)]); };
    for (int i = -radius; i <= radius; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        line[i * step] = static_cast<uchar>(sum / width);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

// The panel's outline filled in the shadow colour and blurred: three box passes each
// way come close to a Gaussian of deviation `radius`.
QImage blurredOutline(QSize size, QRectF panel, qreal cornerRadius, int radius, qreal ratio)
{
    QImage alpha((QSizeF(size) * ratio).toSize(), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.fillPath(outline(panel, cornerRadius), Qt::black);
    }
    const int pixels = std::max(1, int(std::lround(radius * ratio)));
    std::vector<uchar> copy;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < alpha.height(); ++y)
            blurLine(alpha.scanLine(y), alpha.width(), 1, pixels, copy);
        for (int x = 0; x < alpha.width(); ++x)
            blurLine(alpha.bits() + x, alpha.height(), alpha.bytesPerLine(), pixels, copy);
    }
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor colour = QColor::fromRgba(Theme::kGlassShadow);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* source = alpha.constScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x) {
            const int a = source[x] * colour.alpha() / 255;
            target[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    shadow.setDevicePixelRatio(ratio);
    return shadow;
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
        const int spread = 2 * Theme::kGlassShadowBlur;
        return {spread, spread, spread, spread + Theme::kGlassShadowOffset};
    }

    void follow(const QRect& panelGeometry) { setGeometry(panelGeometry.marginsAdded(margins())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(margins()));
        const qreal ratio = devicePixelRatioF();
        if (m_image.isNull() || m_imageSize != size() || m_imageRatio != ratio) {
            m_image = blurredOutline(size(), panel, m_radius, Theme::kGlassShadowBlur / 2, ratio);
            m_imageSize = size();
            m_imageRatio = ratio;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath around;
        around.addRect(QRectF(rect()));
        painter.setClipPath(around.subtracted(outline(panel, m_radius)));
        painter.drawImage(QPointF(0, Theme::kGlassShadowOffset), m_image);
    }

private:
    qreal m_radius;
    QImage m_image;
    QSize m_imageSize;
    qreal m_imageRatio = 0;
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

void LiquidGlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setClipPath(outline(bounds, m_radius));

    const QImage& image = glass();
    if (!image.isNull())
        painter.drawImage(bounds, image);

    QColor fill(Qt::white);
    fill.setAlphaF(float(image.isNull() ? Theme::kGlassFillPlain : Theme::kGlassFillWithShader));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor::fromRgba(Theme::kGlassBorder), 1));
    const QRectF box = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, m_radius - 0.5, m_radius - 0.5);
}
