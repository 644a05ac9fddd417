/*
 * Cross-fades two still page images laid over the pages. run stores both, raises and shows the
 * widget and restarts a 0-to-1 animation that repaints on every value change. paintEvent draws
 * both images at the poses of the current value, the outgoing one first so the incoming one lies
 * on top. finish stops the animation, hides the widget and drops both images; it emits finished
 * only when the widget was shown, so a second finish stays silent. Clicks pass through to what
 * lies below.
 */
#include "ui/window/page_transition.h"

#include "ui/easing.h"
#include "ui/theme.h"

#include <QPainter>

PageTransition::PageTransition(QWidget* parent, std::chrono::milliseconds duration)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page-transition"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_animation.setDuration(static_cast<int>(duration.count()));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_animation, &QVariantAnimation::finished, this, &PageTransition::finish);
}

PageTransition::Pose PageTransition::incomingPose(qreal t)
{
    // The offset shrinks as the opacity grows, so a page is as far out of place as it is faded; t
    // outside 0..1 is clamped.
    const qreal opacity = Easing::outCubic(qBound<qreal>(0, t, 1));
    return {opacity, (1 - opacity) * Theme::kWindow.pageOffset};
}

PageTransition::Pose PageTransition::outgoingPose(qreal t)
{
    const qreal opacity = Easing::inCubic(1 - qBound<qreal>(0, t, 1));
    return {opacity, (1 - opacity) * Theme::kWindow.pageOffset};
}

void PageTransition::run(QPixmap outgoing, QPixmap incoming)
{
    m_outgoing = std::move(outgoing);
    m_incoming = std::move(incoming);
    raise();
    show();
    // A zero or negative duration ends at once, so finished is emitted before run returns.
    if (m_animation.duration() <= 0) {
        finish();
        return;
    }
    m_animation.stop();
    m_animation.start();
}

void PageTransition::finish()
{
    const bool wasShown = isVisible();
    m_animation.stop();
    hide();
    m_outgoing = QPixmap();
    m_incoming = QPixmap();
    if (wasShown)
        emit finished();
}

void PageTransition::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal t = m_animation.currentValue().toReal();
    const auto draw = [&](const QPixmap& page, Pose pose) {
        if (page.isNull() || pose.opacity <= 0)
            return;
        painter.setOpacity(pose.opacity);
        const qreal height = page.height() / page.devicePixelRatio();
        // Both pages sit lower by the offset: the incoming one rises into place, the
        // outgoing one sinks away.
        painter.drawPixmap(QPointF(0, pose.offset * height), page);
    };
    draw(m_outgoing, outgoingPose(t));
    draw(m_incoming, incomingPose(t));
}
