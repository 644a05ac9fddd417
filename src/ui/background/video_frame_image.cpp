#include "ui/background/video_frame_image.h"

#include <algorithm>
#include <array>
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

// Y'CbCr to R'G'B' in fixed point (1 = 256), for the frame's matrix and range, as
// tables: each luma value and each chroma value's share of each channel is looked up
// instead of multiplied, and the sum is clamped through a table too. A frame is about a
// hundred thousand pixels twenty times a second; the tables are a few kilobytes.
class Conversion {
public:
    Conversion(const QVideoFrameFormat& format, const ChannelTone* tone)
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
        const int lumaOffset = full ? 0 : 16;
        const int luma = int(std::lround(256 * lumaScale));
        const int redFromV = int(std::lround(256 * chromaScale * 2 * (1 - kr)));
        const int greenFromU = int(std::lround(256 * chromaScale * 2 * (1 - kb) * kb / kg));
        const int greenFromV = int(std::lround(256 * chromaScale * 2 * (1 - kr) * kr / kg));
        const int blueFromU = int(std::lround(256 * chromaScale * 2 * (1 - kb)));
        for (int i = 0; i < 256; ++i) {
            const int centred = i - 128;
            m_luma[i] = (i - lumaOffset) * luma + 128;
            m_red[i] = redFromV * centred;
            m_greenFromU[i] = -greenFromU * centred;
            m_greenFromV[i] = -greenFromV * centred;
            m_blue[i] = blueFromU * centred;
        }
        for (int i = 0; i < kClampSize; ++i) {
            const int value = std::clamp(i - kClampOffset, 0, 255);
            m_clamp[i] = tone ? (*tone)[value] : uchar(value);
        }
    }

    struct Chroma {
        int red;
        int green;
        int blue;
    };
    Chroma chroma(uchar u, uchar v) const { return {m_red[v], m_greenFromU[u] + m_greenFromV[v], m_blue[u]}; }

    // One pixel from its luma and the chroma terms of its sample.
    QRgb pixel(uchar y, const Chroma& c) const
    {
        const int l = m_luma[y];
        return qRgb(channel(l + c.red), channel(l + c.green), channel(l + c.blue));
    }

private:
    // A luma plus a chroma term lies between -2^17 and 2^18 for every matrix and range
    // here, so shifted down by 8 it falls well inside the table.
    static constexpr int kClampOffset = 1024;
    static constexpr int kClampSize = 2 * kClampOffset;
    uchar channel(int value) const { return m_clamp[(value >> 8) + kClampOffset]; }

    std::array<int, 256> m_luma{};
    std::array<int, 256> m_red{};
    std::array<int, 256> m_greenFromU{};
    std::array<int, 256> m_greenFromV{};
    std::array<int, 256> m_blue{};
    std::array<uchar, kClampSize> m_clamp{};
};

// The frame at its own size: each pixel from its luma and the chroma sample of its 2 × 2
// block. The chroma terms are worked out once per sample and used by the two pixels of
// each row that share it.
QImage convertPlanar(const QVideoFrame& frame, const Planes& planes, const ChannelTone* tone)
{
    const QSize size = frame.size();
    const Conversion convert(frame.surfaceFormat(), tone);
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
            const Conversion::Chroma chroma = convert.chroma(u[at], v[at]);
            out[x] = convert.pixel(luma[x], chroma);
            if (x + 1 < width)
                out[x + 1] = convert.pixel(luma[x + 1], chroma);
        }
    }
    return image;
}

} // namespace

QImage videoFrameImage(const QVideoFrame& frame, const ChannelTone* tone)
{
    if (!frame.isValid() || frame.size().isEmpty())
        return {};
    QVideoFrame mapped(frame);
    if (mapped.map(QVideoFrame::ReadOnly)) {
        Planes planes;
        const bool ours = planesOf(mapped, &planes);
        QImage image = ours ? convertPlanar(mapped, planes, tone) : QImage();
        mapped.unmap();
        if (ours)
            return image;
    }
    QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
    if (tone) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((*tone)[qRed(line[x])], (*tone)[qGreen(line[x])], (*tone)[qBlue(line[x])]);
        }
    }
    return image;
}
