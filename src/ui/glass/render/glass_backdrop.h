#pragma once

// What the glass panels see through themselves: the home poster, cropped to the window's
// aspect ratio (760 : 580) around its centre and scaled to exactly 760 × 580.

#include <QImage>
#include <QRectF>
#include <QSizeF>

// The part of a poster of this size that the panels see.
QRectF glassBackdropSource(const QSizeF& posterSize);

// The poster cropped to that rectangle and scaled to exactly 760 × 580.
QImage glassBackdrop(const QImage& poster);
