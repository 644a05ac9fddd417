#pragma once

// A round, borderless icon button: one glyph of the icon font, a faint disc while the
// pointer is over it, and a tooltip that also serves as its accessible name.

#include <QWidget>
#include <functional>

class IconButton : public QWidget {
    Q_OBJECT
public:
    IconButton(char16_t glyph, const QString& tooltip, std::function<void()> onPressed,
               QWidget* parent = nullptr, int diameter = 32);

    void setGlyph(char16_t glyph, const QString& tooltip);
    char16_t glyph() const { return m_glyph; }
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    bool m_pressed = false;
};
