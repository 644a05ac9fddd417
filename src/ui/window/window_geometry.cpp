/*
 * Rectangle arithmetic for placing and resizing the window within a screen's available area. The
 * minimum size is first shrunk to the available size, so a screen smaller than the minimum still
 * gets a window that fits.
 */
#include "ui/window/window_geometry.h"

#include <algorithm>

namespace WindowGeometry {

QSize minimumOn(const QRect& available, const QSize& minimum)
{
    return minimum.boundedTo(available.size());
}

QRect fitted(const QRect& wanted, const QRect& available, const QSize& minimum)
{
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimumOn(available, minimum));
    // QRect's right is left + width - 1, hence the + 1: with an available area of 0..1919 and a
    // width of 400, x is held at 1520 at most.
    const int x = std::clamp(wanted.x(), available.left(), available.right() + 1 - size.width());
    const int y = std::clamp(wanted.y(), available.top(), available.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

QRect resized(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
              const QSize& maximum)
{
    int left = start.left();
    int top = start.top();
    int right = start.right();
    int bottom = start.bottom();
    const auto bounded = [](int length, int low, int high) {
        // max keeps high at least low, which clamp needs when maximum is below minimum; in that
        // case the minimum wins.
        return std::clamp(length, low, std::max(low, high));
    };
    if (edges & Qt::LeftEdge)
        left = right + 1 - bounded(start.width() - delta.x(), minimum.width(), maximum.width());
    if (edges & Qt::RightEdge)
        right = left - 1 + bounded(start.width() + delta.x(), minimum.width(), maximum.width());
    if (edges & Qt::TopEdge)
        top = bottom + 1 - bounded(start.height() - delta.y(), minimum.height(), maximum.height());
    if (edges & Qt::BottomEdge)
        bottom = top - 1 + bounded(start.height() + delta.y(), minimum.height(), maximum.height());
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace WindowGeometry
