#pragma once

// Turns a decoded video frame into an image of the same size. The planar YUV 4:2:0
// layouts that decoders hand over are converted here in one pass, with the frame's own
// matrix and range; other layouts go through the platform's conversion. The image is
// scaled where it is drawn, with the painter's smooth scaling.

#include <QImage>
#include <QVideoFrame>

QImage videoFrameImage(const QVideoFrame& frame);
