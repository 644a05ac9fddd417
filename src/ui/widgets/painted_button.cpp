/*
 * A button that takes focus only by Tab and whose hover look fades in under the pointer and also
 * while it shows the keyboard focus ring.
 */
#include "ui/widgets/painted_button.h"

#include "ui/widgets/focus_ring.h"

#include <QKeyEvent>

PaintedButton::PaintedButton(QWidget* parent, std::chrono::milliseconds hoverDuration,
                             QEasingCurve hoverCurve)
    : QAbstractButton(parent)
    , m_hover(this, hoverDuration, hoverCurve)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PaintedButton::updateHover()
{
    // Keyboard focus lights the button as the pointer does; hoverChanged() runs only when this
    // changes.
    const bool on = m_hovered || showsFocusRing();
    if (on == m_hover.on())
        return;
    m_hover.setOn(on);
    hoverChanged(on);
}

void PaintedButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    updateHover();
}

void PaintedButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    updateHover();
}

void PaintedButton::focusInEvent(QFocusEvent* event)
{
    if (const std::optional<bool> visible = FocusRing::visibleFor(event->reason()))
        m_keyboardFocus = *visible;
    // The flag is set before updateHover() reads it through showsFocusRing().
    QAbstractButton::focusInEvent(event);
    updateHover();
    update();
}

void PaintedButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    updateHover();
    // Losing focus drops the hover look unless the pointer is still over the button; update()
    // removes the ring.
    update();
}

void PaintedButton::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused control as Space does, as on the desktop's own buttons.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
