#include "ui/background/video_frame_image.h"

#include <algorithm>
#include <cmath>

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

    // One pixel from its luma and the chroma terms of its sample (redFromV · v and so on,
    // with u and v centred on 0).
    QRgb fromTerms(int y, int red, int green, int blue) const
    {
        const int l = (y - lumaOffset) * luma + 128;
        const auto channel = [](int value) { return std::clamp(value >> 8, 0, 255); };
        return qRgb(channel(l + red), channel(l + green), channel(l + blue));
    }
};

// The frame at its own size: each pixel from its luma and the chroma sample of its 2 × 2
// block. The chroma terms are worked out once per sample and used by the two pixels of
// each row that share it.
QImage convertPlanar(const QVideoFrame& frame, const Planes& planes)
{
    const QSize size = frame.size();
    const Conversion convert(frame.surfaceFormat());
    const int width = size.width();
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* luma = planes.y + std::ptrdiff_t(y) * planes.yStride;
        const std::ptrdiff_t chromaRow = std::ptrdiff_t(y / 2) * planes.chromaStride;
        const uchar* u = planes.u + chromaRow;
        const uchar* v = planes.v + chromaRow;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; x += 2) {
            const std::ptrdiff_t at = std::ptrdiff_t(x / 2) * planes.chromaStep;
            const int cu = u[at] - 128;
            const int cv = v[at] - 128;
            const int red = convert.redFromV * cv;
            const int green = -convert.greenFromU * cu - convert.greenFromV * cv;
            const int blue = convert.blueFromU * cu;
            out[x] = convert.fromTerms(luma[x], red, green, blue);
            if (x + 1 < width)
                out[x + 1] = convert.fromTerms(luma[x + 1], red, green, blue);
        }
    }
    return image;
}

} // namespace

QImage videoFrameImage(const QVideoFrame& frame)
{
    if (!frame.isValid() || frame.size().isEmpty())
        return {};
    QVideoFrame mapped(frame);
    if (mapped.map(QVideoFrame::ReadOnly)) {
        Planes planes;
        const bool ours = planesOf(mapped, &planes);
        QImage image = ours ? convertPlanar(mapped, planes) : QImage();
        mapped.unmap();
        if (ours)
            return image;
    }
    return frame.toImage().convertToFormat(QImage::Format_RGB32);
}
