#pragma once

// A small text action: an icon and a label in the action's colour inside a rounded box
// with a faint border. Hovering (or the keyboard focus) tints the box and strengthens the
// border, animated; it has no pressed look and is never disabled. A click anywhere on the
// box triggers it.

#include "ui/theme.h"
#include "ui/widgets/painted_button.h"

#include <QColor>
#include <chrono>
#include <functional>

class SmallAction : public PaintedButton {
    Q_OBJECT
public:
    SmallAction(QString label, char16_t icon, QColor color, std::function<void()> onPressed,
                QWidget* parent = nullptr,
                std::chrono::milliseconds hoverDuration = Theme::kSmallAction.hover);

    QString label() const { return text(); }
    void setLabel(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QColor m_color;
};
