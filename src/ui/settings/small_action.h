#pragma once

// A small text action: an icon and a label in the action's colour inside a rounded box
// with a faint border. Hovering tints the box and strengthens the border, animated; it
// has no pressed look and is never disabled. A click anywhere on the box triggers it.

#include "ui/theme.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <functional>

class SmallAction : public QWidget {
    Q_OBJECT
public:
    SmallAction(QString label, char16_t icon, QColor color, std::function<void()> onPressed,
                QWidget* parent = nullptr,
                std::chrono::milliseconds hoverDuration = Theme::kSmallActionHover);

    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    bool hovered() const { return m_hovered; }
    // 0 without the pointer, 1 with it once the change has run.
    qreal hoverProgress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);
    void animateTo(qreal target);

    QString m_label;
    char16_t m_icon;
    QColor m_color;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    qreal m_progress = 0;
    QVariantAnimation m_animation;
};
