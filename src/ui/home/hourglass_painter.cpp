/*
 * Draws the ping hourglass from one cycle value t. hourglassPose splits t into an eased sand share
 * over the first kHourglassSandPhase of the cycle and a linear turn share over the rest.
 * paintHourglass builds the outline, applies the turn as a rotation plus a squash about the neck,
 * fills the glass, clips the sand to the outline, then strokes the edge and adds two glints. All
 * coordinates are in the box's units with fixed insets of 2 to 4 of them.
 */
#include "ui/home/hourglass_painter.h"

#include "ui/easing.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace {

constexpr qreal kTurnPhase = 1 - kHourglassSandPhase;
// The glass never flattens below this share of its length while it turns.
constexpr qreal kMinimumSquash = 0.12;

// Two bulbs drawn as one closed path that passes through the neck at (w/2, h/2) twice: top edge,
// down the right to the neck, on to the bottom left, bottom edge, up the right to the neck and
// back to the top left.
QPainterPath outlinePath(qreal w, qreal h)
{
    const qreal c = h / 2;
    QPainterPath path;
    path.moveTo(3, 2);
    path.lineTo(w - 3, 2);
    path.cubicTo(w - 3, 0.42 * c, 0.68 * w, 0.68 * c, w / 2, c);
    path.cubicTo(0.32 * w, 1.32 * c, 3, 1.58 * c, 3, h - 2);
    path.lineTo(w - 3, h - 2);
    path.cubicTo(w - 3, 1.58 * c, 0.68 * w, 1.32 * c, w / 2, c);
    path.cubicTo(0.32 * w, 0.68 * c, 3, 0.42 * c, 3, 2);
    path.closeSubpath();
    return path;
}

void paintSand(QPainter& painter, qreal w, qreal h, qreal t, qreal s)
{
    const qreal c = h / 2;
    QLinearGradient sand(0, 0, w, h);
    sand.setColorAt(0, QColor::fromRgba(Theme::kSandLight));
    sand.setColorAt(0.5, QColor::fromRgba(Theme::kSandMid));
    sand.setColorAt(1, QColor::fromRgba(Theme::kSandDark));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sand);

    // A band hanging from the top of the upper bulb; its lower edge sags to the neck.
    const qreal upper = (c - 4) * (1 - s);
    // A band thinner than this is skipped rather than drawn as a sliver.
    if (upper > 0.12) {
        QPainterPath band;
        band.moveTo(4, 3);
        band.lineTo(w - 4, 3);
        band.lineTo(w - 4, upper + 2);
        band.quadTo(w / 2, upper + 5.5, 4, upper + 2);
        band.closeSubpath();
        painter.drawPath(band);
    }

    // A pile with a pointed top in the lower bulb.
    const qreal lower = (h - c - 4) * s;
    if (lower > 0.1) {
        // y0 is the pile's shoulder; the pointed top rises 3.2 above it through the two quadratic
        // curves.
        const qreal y0 = h - 4 - lower;
        QPainterPath pile;
        pile.moveTo(4, h - 3);
        pile.lineTo(w - 4, h - 3);
        pile.lineTo(w - 4, y0 + 1);
        pile.quadTo(w / 2 + 1, y0 - 2.1, w / 2, y0 - 3.2);
        pile.quadTo(w / 2 - 1, y0 - 2.1, 4, y0 + 1);
        pile.closeSubpath();
        painter.drawPath(pile);
    }

    // The falling stream flickers 18 times a cycle; three grains fall through the neck
    // five times a cycle, wobbling sideways.
    if (s > 0.015 && s < 0.99) {
        constexpr qreal pi = std::numbers::pi;
        const QColor stream = QColor::fromRgba(Theme::kSandStream);
        painter.save();
        // The factor runs between 0.55 and 1.0, times whatever opacity the caller set.
        painter.setOpacity(painter.opacity() * (0.55 + 0.45 * std::abs(std::sin(18 * pi * t))));
        painter.setPen(QPen(stream, 1.15, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(w / 2, c - 1), QPointF(w / 2, c + 1.3));
        painter.setPen(Qt::NoPen);
        painter.setBrush(stream);
        for (int k = 0; k < 3; ++k) {
            // The grains start a third of a cycle apart; as q goes from 0 to 1 a grain drops from
            // c - 1 to c + 2, shrinks from radius 0.55 to 0.45 and swings at most 0.65 to each
            // side.
            const qreal q = std::fmod(k / 3.0 + 5 * t, 1.0);
            const qreal radius = 0.55 - 0.1 * q;
            painter.drawEllipse(QPointF(w / 2 + 0.65 * std::sin(2 * pi * q), c - 1 + 3 * q), radius, radius);
        }
        painter.restore();
    }
}

} // namespace

HourglassPose hourglassPose(qreal t)
{
    HourglassPose pose;
    // Progress is t / 0.76 capped at 1, so t = 0.38 is halfway along the easing and the sand stays
    // at 1 throughout the turn.
    pose.sand = Easing::easeInOutCubicBezier().valueForProgress(qMin(t / kHourglassSandPhase, 1.0));
    if (t > kHourglassSandPhase)
        pose.turn = qBound<qreal>(0, (t - kHourglassSandPhase) / kTurnPhase, 1);
    return pose;
}

void paintHourglass(QPainter& painter, const QSizeF& box, qreal t)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal c = h / 2;
    const HourglassPose pose = hourglassPose(t);
    const QPainterPath outline = outlinePath(w, h);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a turn the glass is drawn untransformed.
    if (pose.turn > 0) {
        // Half a turn, clockwise; squashing along the glass's own length makes it seem
        // to flip over in depth.
        const qreal angle = pose.turn * std::numbers::pi;
        painter.translate(w / 2, c);
        painter.rotate(qRadiansToDegrees(angle));
        // The scale is applied after the rotation, so it shrinks along the glass's own axis. At a
        // turn of 0.5 the angle is π/2 and cos is 0, clamped to 0.12; at 1 the angle is π, |cos|
        // is 1 and the glass stands full length, upside down.
        painter.scale(1, qBound(kMinimumSquash, std::abs(std::cos(angle)), 1.0));
        painter.translate(-w / 2, -c);
    }

    // The fill goes in first so the sand lies over it.
    painter.fillPath(outline, QColor::fromRgba(Theme::kHourglassFill));

    // The inner save and restore limit the clip to the sand, leaving the stroke and glints
    // unclipped; IntersectClip keeps any clip the caller set.
    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    paintSand(painter, w, h, t, pose.sand);
    painter.restore();

    QLinearGradient stroke(0, 0, w, 0);
    stroke.setColorAt(0, QColor::fromRgba(Theme::kGlassStrokeLeft));
    stroke.setColorAt(0.5, QColor::fromRgba(Theme::kGlassStrokeMid));
    stroke.setColorAt(1, QColor::fromRgba(Theme::kGlassStrokeRight));
    painter.strokePath(outline, QPen(QBrush(stroke), 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    painter.setPen(QPen(QColor::fromRgba(Theme::kHourglassGlint), 0.65, Qt::SolidLine, Qt::RoundCap));
    // Glints sit 4 units in from the top and bottom, from x = 5 to a third of the width.
    painter.drawLine(QPointF(5, 4), QPointF(0.34 * w, 4));
    painter.drawLine(QPointF(5, h - 4), QPointF(0.34 * w, h - 4));
    // Undoes the turn transform and render hint, leaving the caller's painter as it was.
    painter.restore();
}

bool hourglassNeedsRepaint(qreal oldT, qreal newT)
{
    // Equal values skip the repaint; NaN on either side always counts as a change.
    return std::isnan(oldT) || std::isnan(newT) || oldT != newT;
}
