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
    const Case cases[] = {{"card", {748, 568}},   {"twice", {760, 580}}, {"same", {380, 290}},
                          {"wide", {1100, 500}},  {"small", {190, 150}}, {"dense", {1496, 1136}}};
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
