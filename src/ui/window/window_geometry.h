#pragma once

// Where the window may lie and how large it may be, as pure functions of rectangles, so
// the rules are tested without a screen.

#include <QRect>
#include <QSize>

namespace WindowGeometry {

// The wanted rectangle made to fit the screen's available area: never larger than that
// area (nor smaller than the minimum, unless the area itself is), and moved inside it, so
// the title bar that drags the window can always be reached.
QRect fitted(const QRect& wanted, const QRect& available, const QSize& minimum);

// The minimum size the window can keep on that area: the design minimum, or the area
// when the area is smaller.
QSize minimumOn(const QRect& available, const QSize& minimum);

// The rectangle after dragging the given edges by delta from start: the dragged edges
// move, the others stay, and the size keeps within minimum and maximum.
QRect resized(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum,
              const QSize& maximum);

} // namespace WindowGeometry
