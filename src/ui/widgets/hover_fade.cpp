/*
 * Runs one animation between 0 and 1, repainting the owner each step and calling settled on
 * finishing or on an instant switch.
 */
#include "ui/widgets/hover_fade.h"

#include <QWidget>

HoverFade::HoverFade(QWidget* owner, std::chrono::milliseconds duration, QEasingCurve curve,
                     std::function<void()> settled)
    : m_owner(owner)
    , m_settled(std::move(settled))
{
    m_animation.setDuration(static_cast<int>(duration.count()));
    m_animation.setEasingCurve(curve);
    // With owner as context, the connections end when the owner is destroyed.
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    QObject::connect(&m_animation, &QVariantAnimation::finished, owner, [this] {
        if (m_settled)
            m_settled();
    });
}

qreal HoverFade::value() const
{
    if (running())
        return m_animation.currentValue().toReal();
    return m_on ? 1.0 : 0.0;
}

void HoverFade::setOn(bool on)
{
    if (on == m_on)
        return;
    // Read before the flag changes and the fade stops, so a reversal starts from the look on
    // screen, not from the far end.
    const qreal from = value();
    m_on = on;
    m_animation.stop();
    // A hidden control, or one without a fade, takes its new look at once.
    if (m_animation.duration() <= 0 || !m_owner->isVisible()) {
        m_owner->update();
        if (m_settled)
            m_settled();
        return;
    }
    m_animation.setStartValue(from);
    m_animation.setEndValue(on ? 1.0 : 0.0);
    m_animation.start();
}
