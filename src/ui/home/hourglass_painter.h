#pragma once

// The hourglass of the ping action, drawn from one animation value t (0..1): the sand
// runs down during the first 76 % of a cycle, then the glass turns over.

#include <QSizeF>
#include <QtGlobal>

class QPainter;

struct HourglassPose {
    // How much sand has run down, 0..1, eased.
    qreal sand = 0;
    // How far the glass has turned over, 0..1 (0 outside the turn).
    qreal turn = 0;
};

inline constexpr qreal kHourglassSandPhase = 0.76;

HourglassPose hourglassPose(qreal t);

// Draws the glass in a box of the given size at the painter's origin. The painter's
// transform (the device pixel ratio included) applies, so it stays sharp when scaled.
void paintHourglass(QPainter& painter, const QSizeF& box, qreal t);

// Whether a glass drawn at oldT must be drawn again for newT; NaN always counts as new.
bool hourglassNeedsRepaint(qreal oldT, qreal newT);
