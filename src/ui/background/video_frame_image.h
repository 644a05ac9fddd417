#pragma once

// Turns a decoded video frame into the picture that covers a target of the given pixel
// size (scaled to cover, centred, cropped). For the planar YUV 4:2:0 layouts that decoders
// hand over this is one pass over the target's pixels, converting and scaling together;
// other layouts go through the platform's conversion and are scaled after.

#include <QImage>
#include <QSize>
#include <QVideoFrame>

QImage videoFrameCover(const QVideoFrame& frame, QSize target);
