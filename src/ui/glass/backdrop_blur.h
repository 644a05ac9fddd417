#pragma once

// The cheap blur behind the home dock: the part of the background under the panel is
// shrunk by box averaging and blurred with a small Gaussian; drawn back scaled up with
// smooth filtering it reads as a wide, soft blur of the full-size picture.

#include <QImage>
#include <QRect>
#include <vector>

namespace BackdropBlur {

// Averages each factor × factor block of the source rectangle of the frame (in the
// frame's pixels, clipped to it) into one pixel: one pass over the source, no copy.
// The factor is at most 16. The result is premultiplied ARGB; an empty rectangle
// gives a null image.
QImage shrink(const QImage& frame, const QRect& source, int factor);

// A separable Gaussian blur in place, clamped at the edges. Premultiplied ARGB only. Each
// pass gives every channel the weighted sum of the kernel's taps around it, plus 128,
// divided by 256 and rounded down.
void gaussianBlur(QImage& image, qreal sigma);

// The blur's weights in 256ths, the centre one in the middle: a Gaussian of this sigma
// (in pixels), taps that round to nothing left out, adding up to exactly 256 so that flat
// areas keep their colour.
std::vector<int> kernel(qreal sigma);

} // namespace BackdropBlur
