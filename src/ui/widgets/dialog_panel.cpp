/*
 * Paints the rounded panel in the theme's fill and border and keeps clicks on it from falling
 * through.
 */
#include "ui/widgets/dialog_panel.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

void DialogPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(Theme::kDialogBorder), 1));
    painter.setBrush(QColor::fromRgba(Theme::kDialogFill));
    // The half-pixel inset puts the one-pixel border on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kDialog.radius,
                            Theme::kDialog.radius);
}

void DialogPanel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}
