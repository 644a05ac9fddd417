#include "ui/background/cover_scale.h"
#include "ui/paint.h"

#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Noise: every pixel unlike its neighbours, so a sample taken one pixel off, or a weight
// given to the wrong neighbour, shows as a large difference somewhere.
QImage noise(QSize size)
{
    QRandomGenerator random(7);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// What the painter's smooth scaling gives for the same part and target.
QImage painted(const QImage& source, const QRectF& from, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), QSizeF(size)), source, from);
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(CoverScale, GivesThePaintersPixelsWithinRounding)
{
    const QImage source = noise({380, 290});
    struct Case {
        const char* name;
        QSize target;
    };
    // The window's usual card, twice the video, the video's own size, a wide window that
    // crops it, a small one and a high-density screen.
    const Case cases[] = {{"card", {748, 568}},  {"twice", {760, 580}}, {"same", {380, 290}},
                          {"wide", {1100, 500}}, {"small", {190, 150}}, {"dense", {1496, 1136}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF from = Paint::coverSource(QSizeF(source.size()), QSizeF(c.target));
        QImage scaled(c.target, QImage::Format_RGB32);
        ASSERT_TRUE(scaleOnto(source, from, scaled));
        // The painter rounds its weights more coarsely when it enlarges, which between
        // neighbours as unlike as noise's shows as a few levels (on the home video's
        // smooth frames, two at most); a sample a pixel off would show as a hundred.
        EXPECT_LE(largestDifference(scaled, painted(source, from, c.target)), 8);
    }
}

// The scaling spelled out pixel by pixel: each output pixel's position in the source, its
// two neighbours across mixed with weights in 256ths and rounded, then the two rows around
// it likewise. The vector code, of whatever width the processor allows, must give exactly
// these integers.
QImage plainlyScaled(const QImage& source, const QRectF& from, QSize whole, const QRect& part)
{
    struct Tap {
        int index;
        int weight;
    };
    const auto tap = [](qreal origin, qreal step, int i, int length) -> Tap {
        const qreal position = origin + (i + 0.5) * step - 0.5;
        if (position <= 0)
            return {0, 0};
        if (position >= length - 1)
            return {length - 1, 0};
        const int index = int(position);
        return {index, int((position - index) * 256)};
    };
    const auto mix = [](int a, int b, int weight) { return (a * (256 - weight) + b * weight + 128) >> 8; };
    const auto channel = [](QRgb pixel, int c) { return int((pixel >> (8 * c)) & 0xFF); };
    QImage out(part.size(), QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y) {
        const Tap row = tap(from.top(), from.height() / whole.height(), part.top() + y, source.height());
        const int below = std::min(row.index + 1, source.height() - 1);
        for (int x = 0; x < part.width(); ++x) {
            const Tap column =
                tap(from.left(), from.width() / whole.width(), part.left() + x, source.width());
            const int right = std::min(column.index + 1, source.width() - 1);
            QRgb pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const auto across = [&](int sourceRow) {
                    return mix(channel(source.pixel(column.index, sourceRow), c),
                               channel(source.pixel(right, sourceRow), c), column.weight);
                };
                pixel |= QRgb(mix(across(row.index), across(below), row.weight)) << (8 * c);
            }
            out.setPixel(x, y, pixel);
        }
    }
    return out;
}

TEST(CoverScale, GivesExactlyThePlainSumsOfItsTapsWholeAndInParts)
{
    const QImage source = noise({37, 23});
    struct Case {
        const char* name;
        QRectF from;
        QSize whole;
        QRect part;
    };
    // Widths that leave every kind of remainder to the narrower vector steps and the
    // plain code, enlarging and shrinking, whole and in parts.
    const Case cases[] = {
        {"card", QRectF(0, 0, 37, 23), {74, 46}, {0, 0, 74, 46}},
        {"odd", QRectF(1.5, 0.25, 33, 21), {71, 45}, {0, 0, 71, 45}},
        {"narrow", QRectF(0, 0, 37, 23), {3, 9}, {0, 0, 3, 9}},
        {"smaller", QRectF(2, 1, 30, 20), {19, 13}, {0, 0, 19, 13}},
        {"part", QRectF(0, 0, 37, 23), {150, 93}, {33, 41, 77, 29}},
        {"edge part", QRectF(0.5, 0.5, 36, 22), {150, 93}, {143, 0, 7, 93}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage scaled(c.part.size(), QImage::Format_RGB32);
        ASSERT_TRUE(scalePart(source, c.from, c.whole, c.part, scaled.bits(), scaled.bytesPerLine()));
        EXPECT_EQ(scaled, plainlyScaled(source, c.from, c.whole, c.part));
        if (c.part == QRect(QPoint(), c.whole)) {
            QImage whole(c.whole, QImage::Format_RGB32);
            ASSERT_TRUE(scaleOnto(source, c.from, whole));
            EXPECT_EQ(whole, scaled);
        }
    }
    // A source one pixel wide: its only pixel is both of every pair.
    const QImage single = noise({1, 5});
    QImage tall(4, 10, QImage::Format_RGB32);
    ASSERT_TRUE(scalePart(single, QRectF(0, 0, 1, 5), {4, 10}, {0, 0, 4, 10}, tall.bits(), tall.bytesPerLine()));
    EXPECT_EQ(tall, plainlyScaled(single, QRectF(0, 0, 1, 5), {4, 10}, {0, 0, 4, 10}));

    QImage outside(10, 10, QImage::Format_RGB32);
    EXPECT_FALSE(scalePart(source, QRectF(0, 0, 37, 23), {50, 50}, {45, 0, 10, 10}, outside.bits(),
                           outside.bytesPerLine()));
}

TEST(CoverScale, RefusesWhatItCannotScaleAndLeavesTheTarget)
{
    const QImage source = noise({40, 30});
    QImage target(80, 60, QImage::Format_RGB32);
    target.fill(Qt::green);
    EXPECT_FALSE(scaleOnto(source.convertToFormat(QImage::Format_ARGB32), QRectF(0, 0, 40, 30), target));
    EXPECT_FALSE(scaleOnto(source, QRectF(10, 10, 40, 30), target));
    EXPECT_FALSE(scaleOnto(source, QRectF(), target));
    QImage other(80, 60, QImage::Format_ARGB32_Premultiplied);
    EXPECT_FALSE(scaleOnto(source, QRectF(0, 0, 40, 30), other));
    EXPECT_EQ(target.pixel(40, 30), QColor(Qt::green).rgb());
}

} // namespace
