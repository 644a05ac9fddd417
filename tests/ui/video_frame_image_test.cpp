#include "ui/background/video_frame_image.h"

#include <QVideoFrameFormat>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Yuv = std::array<int, 3>;

// A frame of the given layout whose columns have the colours (Y, U, V) the function gives,
// as a decoder would hand it over.
QVideoFrame columns(QVideoFrameFormat::PixelFormat layout, QSize size, QVideoFrameFormat::ColorSpace space,
                    QVideoFrameFormat::ColorRange range, const std::function<Yuv(int)>& colourAt)
{
    QVideoFrameFormat format(size, layout);
    format.setColorSpace(space);
    format.setColorRange(range);
    QVideoFrame frame(format);
    frame.map(QVideoFrame::WriteOnly);
    const auto sample = [&](int x, int channel) { return uchar(colourAt(x)[std::size_t(channel)]); };
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = sample(x, 0);
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            const int u = sample(2 * x, 1);
            const int v = sample(2 * x, 2);
            switch (layout) {
            case QVideoFrameFormat::Format_YUV420P:
                frame.bits(1)[y * frame.bytesPerLine(1) + x] = uchar(u);
                frame.bits(2)[y * frame.bytesPerLine(2) + x] = uchar(v);
                break;
            case QVideoFrameFormat::Format_YV12:
                frame.bits(2)[y * frame.bytesPerLine(2) + x] = uchar(u);
                frame.bits(1)[y * frame.bytesPerLine(1) + x] = uchar(v);
                break;
            case QVideoFrameFormat::Format_NV12:
                frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x] = uchar(u);
                frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x + 1] = uchar(v);
                break;
            default:
                frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x] = uchar(v);
                frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x + 1] = uchar(u);
                break;
            }
        }
    }
    frame.unmap();
    return frame;
}

void expectColour(const QImage& image, QPoint at, QColor expected)
{
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), 2) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), 2) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << "at " << at.x() << "," << at.y();
}

TEST(VideoFrameCover, ConvertsTheDecodersLayoutsWithTheirMatrixAndRange)
{
    using F = QVideoFrameFormat;
    struct Case {
        F::PixelFormat layout;
        F::ColorSpace space;
        F::ColorRange range;
        Yuv yuv;
        QColor rgb;
    };
    // Pure red, and a pastel, in each matrix and range; white and black in video range.
    const Case cases[] = {
        {F::Format_YUV420P, F::ColorSpace_BT709, F::ColorRange_Video, {63, 102, 240}, QColor(255, 0, 0)},
        {F::Format_YUV420P, F::ColorSpace_BT601, F::ColorRange_Video, {81, 90, 240}, QColor(255, 0, 0)},
        {F::Format_YUV420P, F::ColorSpace_BT709, F::ColorRange_Full, {54, 99, 255}, QColor(255, 0, 0)},
        {F::Format_NV12, F::ColorSpace_BT709, F::ColorRange_Video, {210, 137, 130}, QColor(230, 223, 245)},
        {F::Format_NV21, F::ColorSpace_BT709, F::ColorRange_Video, {210, 137, 130}, QColor(230, 223, 245)},
        {F::Format_YV12, F::ColorSpace_BT709, F::ColorRange_Video, {235, 128, 128}, QColor(255, 255, 255)},
        {F::Format_YUV420P, F::ColorSpace_Undefined, F::ColorRange_Unknown, {16, 128, 128}, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " space " << int(c.space));
        const QImage image = videoFrameCover(
            columns(c.layout, {64, 48}, c.space, c.range, [&](int) { return c.yuv; }), {32, 24});
        ASSERT_EQ(image.size(), QSize(32, 24));
        expectColour(image, {16, 12}, c.rgb);
    }
}

TEST(VideoFrameCover, ScalesToCoverAndCropsTheCentre)
{
    using F = QVideoFrameFormat;
    // A 2:1 frame: red outer quarters, then black and white halves of the middle. A square
    // target shows only the middle half: no red at its edges, black left, white right.
    const QVideoFrame frame =
        columns(F::Format_NV12, {200, 100}, F::ColorSpace_BT709, F::ColorRange_Video, [](int x) -> Yuv {
            if (x < 50 || x >= 150)
                return {63, 102, 240};
            return x < 100 ? Yuv{16, 128, 128} : Yuv{235, 128, 128};
        });
    for (const QSize target : {QSize(50, 50), QSize(150, 150)}) {
        const QImage image = videoFrameCover(frame, target);
        ASSERT_EQ(image.size(), target);
        // Sampling between pixel centres may take a trace from just outside the crop at
        // the outermost column, so the probes start one column in.
        for (const int y : {0, target.height() / 2, target.height() - 1}) {
            expectColour(image, {1, y}, Qt::black);
            expectColour(image, {target.width() / 2 - 2, y}, Qt::black);
            expectColour(image, {target.width() / 2 + 1, y}, Qt::white);
            expectColour(image, {target.width() - 2, y}, Qt::white);
        }
    }
}

TEST(VideoFrameCover, OtherLayoutsGoThroughThePlatformsConversion)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(40, 20), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < 20; ++y) {
        auto* line = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        for (int x = 0; x < 40; ++x)
            line[x] = x < 10 ? 0xFFFF0000u : (x < 30 ? 0xFF00FF00u : 0xFF0000FFu);
    }
    frame.unmap();
    const QImage image = videoFrameCover(frame, {20, 20});
    ASSERT_EQ(image.size(), QSize(20, 20));
    // The middle 20 × 20 of the frame is all green.
    expectColour(image, {1, 10}, Qt::green);
    expectColour(image, {18, 10}, Qt::green);
    EXPECT_TRUE(videoFrameCover(QVideoFrame(), {20, 20}).isNull());
}

} // namespace
