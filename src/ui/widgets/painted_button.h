#pragma once

// The base of every clickable control of the window. QAbstractButton brings what
// assistive tools and the keyboard need: the Button role with its press action, Space,
// clicks that count only when released over the control, and the disabled state. Here
// comes what the window's controls share beyond that: the pointing hand, focus by Tab
// alone (a click leaves the focus where it was), Enter as well as Space, a hover look that
// keyboard focus turns on as the pointer does, and whether to draw the focus ring.

#include "ui/widgets/hover_fade.h"

#include <QAbstractButton>
#include <chrono>

class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget* parent = nullptr,
                           std::chrono::milliseconds hoverDuration = std::chrono::milliseconds(0),
                           QEasingCurve hoverCurve = QEasingCurve::Linear);

    // The pointer is over the control.
    bool hovered() const { return m_hovered; }
    // The control has the focus and it came from the keyboard.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    // The hover look: 0 at rest, 1 under the pointer or with the keyboard focus.
    qreal hoverValue() const { return m_hover.value(); }
    bool hoverOn() const { return m_hover.on(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The hover look has just turned on or off; it fades from here.
    virtual void hoverChanged(bool on) { Q_UNUSED(on); }

private:
    void updateHover();

    HoverFade m_hover;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};
