#include "ui/settings/square_button.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SquareButton::SquareButton(char16_t icon, QColor color, std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_onPressed(std::move(onPressed))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

QSize SquareButton::sizeHint() const
{
    return {Theme::kInputHeight, Theme::kInputHeight};
}

void SquareButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    fill.setAlphaF(m_hovered || hasFocus() ? Theme::kSquareButtonTintHovered : Theme::kSquareButtonTint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), Theme::kInputRadius, Theme::kInputRadius);
    Paint::icon(painter, m_icon, QRectF(rect()), m_color, 21);
}

void SquareButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void SquareButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void SquareButton::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SquareButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
        m_onPressed();
}

void SquareButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_onPressed)
            m_onPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}
