#pragma once

// The ring that marks the control holding the keyboard focus: the same dark line for
// every control, along the control's own outline. It shows only for focus that came from
// the keyboard, so a window used with the mouse looks as it always did.

#include <QRectF>
#include <optional>

class QPainter;

namespace FocusRing {

// Draws the ring inside the outline (the outline's own rectangle less half the ring's
// width), so it never needs room beyond the control.
void paint(QPainter& painter, const QRectF& rect, qreal radius);
void paintEllipse(QPainter& painter, const QRectF& rect);

// Whether focus gained for this reason should show the ring; nullopt when the reason says
// nothing about it (the window was activated again, a popup closed) and the earlier answer
// stands.
std::optional<bool> visibleFor(Qt::FocusReason reason);

} // namespace FocusRing
