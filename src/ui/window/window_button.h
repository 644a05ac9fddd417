#pragma once

// One round window button of the title bar (minimise or close): a small coloured circle
// that shows a dark dot at rest and its white glyph while the pointer is over it (or the
// keyboard focus is on it).

#include "ui/theme.h"
#include "ui/widgets/painted_button.h"

#include <chrono>
#include <functional>

class WindowButton : public PaintedButton {
    Q_OBJECT
public:
    // name: what the button does, its accessible name and tooltip.
    WindowButton(char16_t icon, bool isClose, const QString& name, std::function<void()> onPressed,
                 QWidget* parent = nullptr,
                 std::chrono::milliseconds fillDuration = Theme::kWindowButton.fill,
                 std::chrono::milliseconds contentDuration = Theme::kWindowButton.content);

    QSize sizeHint() const override { return {Theme::kWindowButton.diameter, Theme::kWindowButton.diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool on) override;

private:
    char16_t m_icon;
    bool m_isClose;
    // 0: the dot, 1: the glyph; the circle's fill follows the base's hover look.
    HoverFade m_content;
    QWidget* m_dot;
    QWidget* m_glyph;
};
