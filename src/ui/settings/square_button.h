#pragma once

// A square icon button filled with a light tone of its colour, the icon in the colour
// itself; a click triggers it. Its name is its accessible name and tooltip.

#include "ui/widgets/painted_button.h"

#include <QColor>
#include <functional>

class SquareButton : public PaintedButton {
    Q_OBJECT
public:
    SquareButton(char16_t icon, QColor color, const QString& name, std::function<void()> onPressed,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QColor m_color;
};
