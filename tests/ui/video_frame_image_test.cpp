/*
 * Checks videoFrameImage, which turns decoded QVideoFrame objects into RGB QImages, optionally
 * passing each channel through a ChannelTone table. Two helpers build frames by hand: columns
 * writes a chosen Y, U and V per column into the 4:2:0 planar and semi-planar layouts, and
 * randomFrame fills every plane byte from a seeded generator. Frames of known colours check each
 * layout's matrix and range, a reversed table and painted veils check the tone, and a sweep
 * compares videoFrameImage with detail::scalarVideoFrameImage pixel for pixel. The last test
 * checks when an image handed in for reuse is written into and when a new one is made.
 */
#include "ui/background/video_frame_image.h"

#include <QPainter>
#include <QVideoFrameFormat>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace {

using Yuv = std::array<int, 3>;

// A frame of the given layout whose columns have the colours (Y, U, V) the function gives,
// as a decoder would hand it over.
QVideoFrame columns(QVideoFrameFormat::PixelFormat layout, QSize size, QVideoFrameFormat::ColorSpace space,
                    QVideoFrameFormat::ColorRange range, const std::function<Yuv(int)>& colourAt)
{
    // Space and range go on the format, so videoFrameImage must pick the matrix and offsets from
    // the frame alone.
    QVideoFrameFormat format(size, layout);
    format.setColorSpace(space);
    format.setColorRange(range);
    QVideoFrame frame(format);
    // Rows are addressed through bytesPerLine because a row may be padded past the frame's width.
    frame.map(QVideoFrame::WriteOnly);
    // Channel 0 is Y, 1 is U, 2 is V.
    const auto sample = [&](int x, int channel) { return uchar(colourAt(x)[std::size_t(channel)]); };
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = sample(x, 0);
    // Chroma is half size in both directions; each chroma sample takes the colour of the even
    // column 2x, so each column pair shares one U and V.
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            const int u = sample(2 * x, 1);
            const int v = sample(2 * x, 2);
            // YUV420P keeps U in plane 1 and V in plane 2, YV12 swaps them, NV12 interleaves U
            // then V in plane 1, and any other layout, NV21 in these tests, interleaves V then U.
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
    // Unmapping ends the write so the frame can later be mapped for reading.
    frame.unmap();
    return frame;
}

// Each channel may be off by 2 to allow for rounding in the conversion.
void expectColour(const QImage& image, QPoint at, QColor expected)
{
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), 2) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), 2) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << "at " << at.x() << "," << at.y();
}

TEST(VideoFrameImage, ConvertsTheDecodersLayoutsWithTheirMatrixAndRange)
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
    // The trace names layout and space so a failing case can be told apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " space " << int(c.space));
        const QImage image =
            videoFrameImage(columns(c.layout, {64, 48}, c.space, c.range, [&](int) { return c.yuv; }));
        ASSERT_EQ(image.size(), QSize(64, 48));
        expectColour(image, {16, 12}, c.rgb);
        expectColour(image, {63, 47}, c.rgb);
    }
}

TEST(VideoFrameImage, EachPixelKeepsItsOwnLumaAndTheChromaOfItsBlock)
{
    using F = QVideoFrameFormat;
    // Red, black, white and red again in columns two wide (one chroma sample each), on an
    // odd width whose last column has a chroma sample of its own.
    const auto colourAt = [](int x) -> Yuv {
        // (x / 2) % 4 groups columns in pairs: 0–1 red, 2–3 black, 4–5 white, 6–7 red, then again.
        switch ((x / 2) % 4) {
        case 0:
            return {63, 102, 240};
        case 1:
            return {16, 128, 128};
        case 2:
            return {235, 128, 128};
        default:
            return {63, 102, 240};
        }
    };
    for (const auto layout : {F::Format_YUV420P, F::Format_NV12}) {
        SCOPED_TRACE(int(layout));
        const QImage image =
            videoFrameImage(columns(layout, {17, 6}, F::ColorSpace_BT709, F::ColorRange_Video, colourAt));
        ASSERT_EQ(image.size(), QSize(17, 6));
        const QColor expected[] = {Qt::red, Qt::black, Qt::white, Qt::red};
        // Only the first 16 columns are checked, on the top and bottom rows; a chroma sample
        // leaking into a neighbouring pair would show at a pair boundary.
        for (int x = 0; x < 16; ++x)
            for (const int y : {0, 5})
                expectColour(image, {x, y}, expected[(x / 2) % 4]);
    }
}

TEST(VideoFrameImage, OtherLayoutsGoThroughThePlatformsConversion)
{
    // BGRA is not one of the YUV layouts the columns helper writes.
    QVideoFrame frame(QVideoFrameFormat(QSize(40, 20), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < 20; ++y) {
        auto* line = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        for (int x = 0; x < 40; ++x)
            line[x] = x < 10 ? 0xFFFF0000u : (x < 30 ? 0xFF00FF00u : 0xFF0000FFu);
    }
    frame.unmap();
    const QImage image = videoFrameImage(frame);
    ASSERT_EQ(image.size(), QSize(40, 20));
    // The result is RGB32 even though the source carries alpha.
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    expectColour(image, {5, 10}, Qt::red);
    expectColour(image, {20, 10}, Qt::green);
    expectColour(image, {35, 10}, Qt::blue);
    // A default-constructed frame gives a null image.
    EXPECT_TRUE(videoFrameImage(QVideoFrame()).isNull());
}

TEST(VideoFrameImage, ATonePassesEveryChannelThroughItInBothPaths)
{
    using F = QVideoFrameFormat;
    // A tone no conversion gives by chance: every value reversed.
    ChannelTone reversed{};
    for (int i = 0; i < 256; ++i)
        reversed[std::size_t(i)] = uchar(255 - i);
    // Colours change per column, so many different values pass through the tone.
    const auto colourAt = [](int x) -> Yuv { return {16 + 7 * x, 100 + 3 * x, 200 - 5 * x}; };
    const QVideoFrame planar =
        columns(F::Format_YUV420P, {24, 4}, F::ColorSpace_BT709, F::ColorRange_Video, colourAt);
    QVideoFrame packed(QVideoFrameFormat(QSize(24, 4), QVideoFrameFormat::Format_BGRA8888));
    packed.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < 4; ++y) {
        auto* line = reinterpret_cast<quint32*>(packed.bits(0) + y * packed.bytesPerLine(0));
        for (int x = 0; x < 24; ++x)
            line[x] = qRgb(10 * x, 255 - 9 * x, 40 + 3 * y);
    }
    packed.unmap();
    // The same check runs on the YUV frame and on the BGRA frame.
    for (const QVideoFrame& frame : {planar, packed}) {
        const QImage plain = videoFrameImage(frame);
        const QImage toned = videoFrameImage(frame, &reversed);
        ASSERT_EQ(toned.size(), plain.size());
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb p = plain.pixel(x, y);
                // The toned image must equal the table applied to each channel of the untoned
                // result, the same table for red, green and blue.
                EXPECT_EQ(toned.pixel(x, y), qRgb(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)))
                    << "at " << x << "," << y;
            }
        }
    }
}

// A frame whose planes, stride padding included, are random bytes from the seed: every
// luma and chroma value turns up, and colours that clamp at either end.
QVideoFrame randomFrame(QVideoFrameFormat::PixelFormat layout, QSize size,
                        QVideoFrameFormat::ColorSpace space, QVideoFrameFormat::ColorRange range,
                        unsigned seed)
{
    QVideoFrameFormat format(size, layout);
    format.setColorSpace(space);
    format.setColorRange(range);
    QVideoFrame frame(format);
    frame.map(QVideoFrame::WriteOnly);
    // Seeding makes each frame the same on every run, so a failure traced by its parameters can be
    // repeated.
    std::mt19937 bytes(seed);
    // Fills every mapped byte of every plane, not just width times height, so padding holds random
    // bytes too.
    for (int plane = 0; plane < frame.planeCount(); ++plane)
        for (int i = 0; i < frame.mappedBytes(plane); ++i)
            frame.bits(plane)[i] = uchar(bytes());
    frame.unmap();
    return frame;
}

// What a veil of the colour and opacity painted over each channel value leaves, read off
// the painter the way the home background reads its own.
ChannelTone paintedVeil(QColor colour, float opacity)
{
    // A one-row grey ramp holding every value 0 to 255.
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i)
        ramp.setPixel(i, 0, qRgb(i, i, i));
    QPainter painter(&ramp);
    // The opacity goes into the colour's alpha, so fillRect blends over the ramp instead of
    // replacing it.
    colour.setAlphaF(opacity);
    painter.fillRect(ramp.rect(), colour);
    painter.end();
    ChannelTone tone{};
    for (int i = 0; i < 256; ++i)
        tone[std::size_t(i)] = uchar(qRed(ramp.pixel(i, 0)));
    return tone;
}

// Returns the first differing pixel in row order over the expected size, so a failure reports one
// point.
std::optional<QPoint> firstDifference(const QImage& actual, const QImage& expected)
{
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QPoint(x, y);
    return std::nullopt;
}

TEST(VideoFrameImage, GivesTheTablesPixelsForEveryLayoutMatrixRangeToneAndWidth)
{
    using F = QVideoFrameFormat;
    ChannelTone reversed{};
    for (int i = 0; i < 256; ++i)
        reversed[std::size_t(i)] = uchar(255 - i);
    // Painted veils may be worked out rather than looked up; a veil with one value off
    // must still come out as its table says.
    const ChannelTone whiteVeil = paintedVeil(Qt::white, 0.1F);
    const ChannelTone greyVeil = paintedVeil(QColor(90, 90, 90), 0.6F);
    ChannelTone almostVeil = whiteVeil;
    // Raising one entry by one leaves the rest of the white veil as painted.
    almostVeil[140] = uchar(almostVeil[140] + 1);
    const struct {
        const char* name;
        const ChannelTone* tone;
    } tones[] = {
        {"none", nullptr},        {"reversed", &reversed},        {"white veil", &whiteVeil},
        {"grey veil", &greyVeil}, {"almost a veil", &almostVeil},
    };
    // Narrower than one block of pixels, exactly one, one and a pixel over, blocks with an
    // overlapping last one, and the background video's width; odd heights give the last
    // chroma row to a single luma row.
    const QSize sizes[] = {{1, 3},  {2, 3},  {7, 5},  {15, 3}, {16, 5},  {17, 7},
                           {18, 2}, {30, 5}, {33, 9}, {46, 4}, {380, 11}};
    // The seed rises per frame so each combination gets its own bytes; the five tones share one
    // frame.
    unsigned seed = 1;
    // 4 layouts × 2 spaces × 2 ranges × 11 sizes give 176 frames, each checked with 5 tones: 880
    // comparisons.
    for (const auto layout : {F::Format_YUV420P, F::Format_YV12, F::Format_NV12, F::Format_NV21}) {
        for (const auto space : {F::ColorSpace_BT601, F::ColorSpace_BT709}) {
            for (const auto range : {F::ColorRange_Video, F::ColorRange_Full}) {
                for (const QSize size : sizes) {
                    const QVideoFrame frame = randomFrame(layout, size, space, range, seed++);
                    for (const auto& tone : tones) {
                        SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " space " << int(space)
                                                        << " range " << int(range) << " size " << size.width()
                                                        << "x" << size.height() << " tone " << tone.name);
                        // The scalar routine gives the reference, and both results must keep the
                        // frame's size.
                        const QImage expected = detail::scalarVideoFrameImage(frame, tone.tone);
                        const QImage actual = videoFrameImage(frame, tone.tone);
                        ASSERT_EQ(expected.size(), size);
                        ASSERT_EQ(actual.size(), size);
                        // ADD_FAILURE rather than ASSERT keeps the loops going, so every failing
                        // combination is reported.
                        if (const std::optional<QPoint> at = firstDifference(actual, expected))
                            ADD_FAILURE()
                                << "first difference at " << at->x() << "," << at->y() << ": " << std::hex
                                << actual.pixel(*at) << " instead of " << expected.pixel(*at);
                    }
                }
            }
        }
    }
}

TEST(VideoFrameImage, AnImageGivenForReuseIsWrittenOverOnlyWhenNobodyElseHoldsIt)
{
    using F = QVideoFrameFormat;
    const QVideoFrame first =
        randomFrame(F::Format_YUV420P, {64, 48}, F::ColorSpace_BT709, F::ColorRange_Video, 3);
    const QVideoFrame second =
        randomFrame(F::Format_YUV420P, {64, 48}, F::ColorSpace_BT709, F::ColorRange_Video, 4);
    // The pixels the second frame must give however the output image came about.
    const QImage secondAlone = videoFrameImage(second);

    // Held by nobody else: the same pixels are written over with the next frame.
    QImage image = videoFrameImage(first);
    // The buffer's address tells reuse apart from a new allocation.
    const uchar* const pixels = image.constBits();
    // Moving the image in leaves the call as its only holder, so its buffer may be written over.
    image = videoFrameImage(second, nullptr, std::move(image));
    EXPECT_EQ(image.constBits(), pixels);
    EXPECT_EQ(image, secondAlone);

    // Held elsewhere too: that copy keeps the first frame.
    const QImage firstAlone = videoFrameImage(first);
    // shared and firstAlone now hold the same data, so writing into it in place would change
    // firstAlone too.
    QImage shared = firstAlone;
    shared = videoFrameImage(second, nullptr, std::move(shared));
    EXPECT_EQ(shared, secondAlone);
    // firstAlone must still show the first frame.
    EXPECT_EQ(firstAlone, videoFrameImage(first));

    // Of another size: a new image.
    QImage small(8, 8, QImage::Format_RGB32);
    EXPECT_EQ(videoFrameImage(second, nullptr, std::move(small)).size(), QSize(64, 48));
}

} // namespace
