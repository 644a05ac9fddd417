/*
 * Builds the design-window-sized image the glass shader samples; glassBackdropSource chooses the
 * poster's region and glassBackdrop scales that region over the page colour.
 */
#include "ui/glass/render/glass_backdrop.h"

#include "ui/paint.h"
#include "ui/theme.h"

#include <QPainter>

QRectF glassBackdropSource(const QSizeF& posterSize)
{
    return Paint::coverSource(posterSize, QSizeF(Theme::kWindow.design));
}

QImage glassBackdrop(const QImage& poster)
{
    QImage backdrop(Theme::kWindow.design, QImage::Format_RGB32);
    // Filled first so any area the poster leaves uncovered or transparent shows the page colour;
    // RGB32 keeps the result opaque.
    backdrop.fill(QColor::fromRgba(Theme::kPageBackground));
    QPainter painter(&backdrop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), QSizeF(Theme::kWindow.design)), poster,
                      glassBackdropSource(QSizeF(poster.size())));
    return backdrop;
}
