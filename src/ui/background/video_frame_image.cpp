#include "ui/background/video_frame_image.h"

#include "ui/paint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where the luma and the two chroma samples of a YUV 4:2:0 frame lie.
struct Planes {
    const uchar* y = nullptr;
    const uchar* u = nullptr;
    const uchar* v = nullptr;
    int yStride = 0;
    int chromaStride = 0;
    int chromaStep = 1; // 2 where U and V are interleaved
};

bool planesOf(const QVideoFrame& frame, Planes* planes)
{
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12: {
        const bool swapped = frame.pixelFormat() == QVideoFrameFormat::Format_YV12;
        planes->u = frame.bits(swapped ? 2 : 1);
        planes->v = frame.bits(swapped ? 1 : 2);
        planes->chromaStep = 1;
        break;
    }
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21: {
        const bool swapped = frame.pixelFormat() == QVideoFrameFormat::Format_NV21;
        planes->u = frame.bits(1) + (swapped ? 1 : 0);
        planes->v = frame.bits(1) + (swapped ? 0 : 1);
        planes->chromaStep = 2;
        break;
    }
    default:
        return false;
    }
    planes->y = frame.bits(0);
    planes->yStride = frame.bytesPerLine(0);
    planes->chromaStride = frame.bytesPerLine(1);
    return planes->y && planes->u && planes->v;
}

// Y'CbCr to R'G'B' in fixed point (1 = 256), for the frame's matrix and range.
struct Conversion {
    int lumaOffset;
    int luma;
    int redFromV;
    int greenFromU;
    int greenFromV;
    int blueFromU;

    explicit Conversion(const QVideoFrameFormat& format)
    {
        // Decoders mark standard definition as BT.601; everything else we may meet is
        // decoded with the BT.709 weights.
        const bool bt601 = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT601;
        const double kr = bt601 ? 0.299 : 0.2126;
        const double kb = bt601 ? 0.114 : 0.0722;
        const double kg = 1 - kr - kb;
        const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
        const double lumaScale = full ? 1.0 : 255.0 / 219.0;
        const double chromaScale = full ? 1.0 : 255.0 / 224.0;
        lumaOffset = full ? 0 : 16;
        luma = int(std::lround(256 * lumaScale));
        redFromV = int(std::lround(256 * chromaScale * 2 * (1 - kr)));
        greenFromU = int(std::lround(256 * chromaScale * 2 * (1 - kb) * kb / kg));
        greenFromV = int(std::lround(256 * chromaScale * 2 * (1 - kr) * kr / kg));
        blueFromU = int(std::lround(256 * chromaScale * 2 * (1 - kb)));
    }

    QRgb operator()(int y, int u, int v) const
    {
        const int l = (y - lumaOffset) * luma + 128;
        u -= 128;
        v -= 128;
        const auto channel = [](int value) { return std::clamp(value >> 8, 0, 255); };
        return qRgb(channel(l + redFromV * v), channel(l - greenFromU * u - greenFromV * v),
                    channel(l + blueFromU * u));
    }
};

// For each target column or row: the two source samples around it and the weight of the
// second (0..256).
struct Taps {
    std::vector<int> first;
    std::vector<int> weight;
    std::vector<int> chroma;
};

Taps tapsFor(int targetLength, qreal sourceStart, qreal sourceLength, int frameLength)
{
    Taps taps;
    taps.first.resize(std::size_t(targetLength));
    taps.weight.resize(std::size_t(targetLength));
    taps.chroma.resize(std::size_t(targetLength));
    const qreal step = sourceLength / targetLength;
    const int chromaLast = (frameLength + 1) / 2 - 1;
    for (int i = 0; i < targetLength; ++i) {
        const qreal at = std::clamp(sourceStart + (i + 0.5) * step - 0.5, 0.0, qreal(frameLength - 1));
        const int first = std::min(int(at), frameLength - 2 < 0 ? 0 : frameLength - 2);
        const auto index = std::size_t(i);
        taps.first[index] = first;
        taps.weight[index] = frameLength < 2 ? 0 : int(std::lround((at - first) * 256));
        taps.chroma[index] = std::clamp(int(at + 0.5) / 2, 0, chromaLast);
    }
    return taps;
}

QImage convertPlanar(const QVideoFrame& frame, const Planes& planes, QSize target)
{
    const QSize size = frame.size();
    const QRectF source = Paint::coverSource(QSizeF(size), QSizeF(target));
    const Taps columns = tapsFor(target.width(), source.x(), source.width(), size.width());
    const Taps rows = tapsFor(target.height(), source.y(), source.height(), size.height());
    const Conversion convert(frame.surfaceFormat());
    const bool singleColumn = size.width() < 2;
    const bool singleRow = size.height() < 2;

    QImage image(target, QImage::Format_RGB32);
    for (int y = 0; y < target.height(); ++y) {
        const auto row = std::size_t(y);
        const uchar* above = planes.y + std::ptrdiff_t(rows.first[row]) * planes.yStride;
        const uchar* below = singleRow ? above : above + planes.yStride;
        const int down = rows.weight[row];
        const std::ptrdiff_t chromaRow = std::ptrdiff_t(rows.chroma[row]) * planes.chromaStride;
        const uchar* u = planes.u + chromaRow;
        const uchar* v = planes.v + chromaRow;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            const auto column = std::size_t(x);
            const int left = columns.first[column];
            const int right = singleColumn ? left : left + 1;
            const int across = columns.weight[column];
            const int top = above[left] * (256 - across) + above[right] * across;
            const int bottom = below[left] * (256 - across) + below[right] * across;
            const int luma = (top * (256 - down) + bottom * down + (1 << 15)) >> 16;
            const std::ptrdiff_t chroma = std::ptrdiff_t(columns.chroma[column]) * planes.chromaStep;
            out[x] = convert(luma, u[chroma], v[chroma]);
        }
    }
    return image;
}

} // namespace

QImage videoFrameCover(const QVideoFrame& frame, QSize target)
{
    if (!frame.isValid() || target.isEmpty() || frame.size().isEmpty())
        return {};
    QVideoFrame mapped(frame);
    if (mapped.map(QVideoFrame::ReadOnly)) {
        Planes planes;
        if (planesOf(mapped, &planes)) {
            QImage image = convertPlanar(mapped, planes, target);
            mapped.unmap();
            return image;
        }
        mapped.unmap();
    }

    const QImage converted = frame.toImage();
    if (converted.isNull())
        return {};
    QImage image(target, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), QSizeF(target)), converted,
                      Paint::coverSource(QSizeF(converted.size()), QSizeF(target)));
    return image;
}
