#pragma once

// Turns a decoded video frame into an image of the same size. The planar YUV 4:2:0
// layouts that decoders hand over are converted here in one pass, with the frame's own
// matrix and range; other layouts go through the platform's conversion. The image is
// scaled where it is drawn.

#include <QImage>
#include <QVideoFrame>
#include <array>

// What each 8-bit channel value becomes, the same for red, green and blue.
using ChannelTone = std::array<uchar, 256>;

// With a tone, every channel of the image passes through it: a veil laid over the video
// costs nothing more in the conversion, where over the scaled frame it is a pass of its own.
// An image of the frame's size given as reuse, held by nobody else, is written over and
// returned instead of a new one.
QImage videoFrameImage(const QVideoFrame& frame, const ChannelTone* tone = nullptr, QImage reuse = {});

namespace detail {
// The same conversion by the tables alone, as where there are no vector instructions:
// what the vector code has to match pixel for pixel.
QImage scalarVideoFrameImage(const QVideoFrame& frame, const ChannelTone* tone = nullptr);
} // namespace detail
