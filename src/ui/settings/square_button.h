#pragma once

// A square icon button filled with a light tone of its colour, the icon in the colour
// itself; a click triggers it.

#include <QColor>
#include <QWidget>
#include <functional>

class SquareButton : public QWidget {
    Q_OBJECT
public:
    SquareButton(char16_t icon, QColor color, std::function<void()> onPressed, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    char16_t m_icon;
    QColor m_color;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
};
