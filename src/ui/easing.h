#pragma once

// The easing curves the views animate with.

#include <QEasingCurve>
#include <QPointF>
#include <QtGlobal>

namespace Easing {

inline qreal outCubic(qreal t)
{
    const qreal u = 1 - t;
    return 1 - u * u * u;
}

inline qreal inCubic(qreal t)
{
    return t * t * t;
}

// The cubic ease-in-out timing curve with control points (0.645, 0.045) and (0.355, 1).
inline const QEasingCurve& easeInOutCubicBezier()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

} // namespace Easing
