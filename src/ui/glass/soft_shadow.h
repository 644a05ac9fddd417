#pragma once

// The soft shadow of a rounded rectangle, for every panel that casts one (the window's
// card, the title bar's capsules, the home dock, the latency dialog): the shape filled in
// the shadow's colour and blurred with the backdrop blur, at a reduced size where the blur
// is wide enough to hide the steps. The images are kept by all their inputs, so panels of
// one size share one image and a repaint only draws it.

#include <QImage>
#include <QRectF>
#include <QSize>

namespace SoftShadow {

struct Shape {
    // The rectangle that casts the shadow, in the image's logical coordinates (already
    // moved by however far the shadow falls), and its corner radius.
    QRectF body;
    qreal radius = 0;
    QRgb colour = 0;
    // The blur's deviation in logical pixels.
    qreal blur = 0;
    friend bool operator==(const Shape&, const Shape&) = default;
};

// An image of the logical size at the pixel ratio holding the shape's shadow.
QImage image(QSize size, const Shape& shape, qreal ratio);

} // namespace SoftShadow
