#pragma once

// Scales part of an image onto a whole target, bilinear, with pixel centres mapped as the
// painter's smooth scaling maps them. The home video is scaled so with every frame; this
// does the same work as the painter in a fraction of its time: it scales each source row
// across once, with the weights of every column worked out once per frame instead of once
// per pixel, then mixes each output row from the two scaled rows around it, sixteen
// channels at a time.

#include <QImage>
#include <QRectF>

// Writes the part `from` of source (Format_RGB32, in its pixels) scaled onto all of target
// (Format_RGB32). False, with target untouched, when the formats do not fit or `from`
// lies outside the source.
bool scaleOnto(const QImage& source, const QRectF& from, QImage& target);

// The same for only a part of the target: `from` scaled onto a picture of the size whole,
// and of it only the pixels of part written, to out with rows stride bytes apart (in the
// layout of Format_RGB32, whose opaque pixels also are those of ARGB32_Premultiplied). So
// a frame is scaled straight into whatever shows it, and a glass reads only the part it
// blurs. False, with nothing written, when part lies outside whole or as above.
bool scalePart(const QImage& source, const QRectF& from, QSize whole, const QRect& part, uchar* out,
               qsizetype stride);
