#include "ui/widgets/backdrop_source.h"

#include <QGraphicsEffect>

void BackdropSource::setCover(const QWidget* glass, const QRegion& inside)
{
    if (inside.isEmpty()) {
        // Only the glass that holds the cover withdraws it.
        if (m_coverGlass == glass) {
            m_coverGlass = nullptr;
            m_coverInside = {};
        }
        return;
    }
    m_coverGlass = glass;
    m_coverInside = inside;
}

QRegion BackdropSource::covered() const
{
    const QWidget* glass = m_coverGlass.data();
    if (!glass || m_coverInside.isEmpty() || !glass->isVisible() || glass->window() != window())
        return {};
    // Up to the window, clipped by every parent on the way: what a parent cuts off, the
    // glass does not paint. An effect draws a widget through an image of its own, which
    // may be translucent.
    QRegion region = m_coverInside & glass->rect();
    for (const QWidget* widget = glass; !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget->graphicsEffect())
            return {};
        region.translate(widget->pos());
        region &= widget->parentWidget()->rect();
    }
    if (window()->graphicsEffect())
        return {};
    return region.translated(-mapTo(window(), QPoint(0, 0))) & rect();
}
