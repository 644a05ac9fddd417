#pragma once

// One round window button of the title bar (minimise or close): a small coloured circle
// that shows a dark dot at rest and its white glyph while the pointer is over it.

#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <functional>

class WindowButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 18;

    WindowButton(char16_t icon, bool isClose, std::function<void()> onPressed, QWidget* parent = nullptr,
                 std::chrono::milliseconds fillDuration = std::chrono::milliseconds(130),
                 std::chrono::milliseconds contentDuration = std::chrono::milliseconds(100));

    bool hovered() const { return m_hovered; }
    bool isClose() const { return m_isClose; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    char16_t m_icon;
    bool m_isClose;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    bool m_pressed = false;
    // 0.9 at rest, 1.0 while hovered.
    QVariantAnimation m_fill;
    // 0: the dot, 1: the glyph.
    QVariantAnimation m_content;
    QWidget* m_dot;
    QWidget* m_glyph;
};
