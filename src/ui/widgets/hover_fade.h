#pragma once

// A look that fades between 0 (at rest) and 1 (the pointer over the control, say) as a
// flag turns on and off. Paint reads value(): the running fade's value, or the flag's
// resting value when nothing runs, so a control keeps no copy of its own.

#include <QEasingCurve>
#include <QVariantAnimation>
#include <chrono>
#include <functional>

class QWidget;

class HoverFade {
public:
    // Every step repaints owner; settled, if given, runs once the value has reached the
    // flag's resting value. A zero duration switches at once.
    HoverFade(QWidget* owner, std::chrono::milliseconds duration, QEasingCurve curve = QEasingCurve::Linear,
              std::function<void()> settled = {});

    // Fades towards the flag's resting value from wherever the look is now.
    void setOn(bool on);
    bool on() const { return m_on; }
    qreal value() const;
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }

private:
    QWidget* m_owner;
    QVariantAnimation m_animation;
    std::function<void()> m_settled;
    bool m_on = false;
};
