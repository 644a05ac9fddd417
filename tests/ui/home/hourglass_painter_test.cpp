#include "ui/home/hourglass_painter.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kScale = 10;
const QSizeF kBox(18, 22);

// The glass of the ping action drawn ten times larger, so probes in box units land on
// whole pixels well inside each shape.
QImage drawGlass(qreal t)
{
    QImage image((kBox * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    paintHourglass(painter, kBox, t);
    return image;
}

QColor at(const QImage& image, qreal x, qreal y)
{
    return image.pixelColor(qRound(x * kScale), qRound(y * kScale));
}

// The sand and its stream are warm: much more red than blue. Glass, stroke and glints
// are grey or white.
bool isSand(const QImage& image, qreal x, qreal y)
{
    const QColor c = at(image, x, y);
    return c.alpha() > 120 && c.red() - c.blue() > 50;
}

// The stream is lighter than the sand and slightly see-through.
bool isStream(const QImage& image, qreal x, qreal y)
{
    const QColor c = at(image, x, y);
    return c.alpha() > 150 && c.red() > 200 && c.green() > 170;
}

// The box around everything drawn, in box units.
QSizeF drawnSize(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                box |= QRect(x, y, 1, 1);
    return QSizeF(box.size()) / kScale;
}

} // namespace

TEST(HourglassPainter, PhasesOfOneCycle)
{
    EXPECT_DOUBLE_EQ(hourglassPose(0).sand, 0);
    EXPECT_NEAR(hourglassPose(0.38).sand, 0.5, 0.03); // about half way
    EXPECT_NEAR(hourglassPose(0.76).sand, 1, 1e-6);
    EXPECT_DOUBLE_EQ(hourglassPose(0.76).turn, 0);
    EXPECT_NEAR(hourglassPose(0.88).turn, 0.5, 1e-9);
    EXPECT_NEAR(hourglassPose(1).turn, 1, 1e-9);
    EXPECT_NEAR(hourglassPose(1).sand, 1, 1e-6);
    // Eased: slow at the start and the end of the run, fast in the middle.
    EXPECT_LT(hourglassPose(0.076).sand, 0.05);
    EXPECT_GT(hourglassPose(0.456).sand, 0.75);
}

TEST(HourglassPainter, RepaintsOnlyWhenTheValueChanges)
{
    EXPECT_FALSE(hourglassNeedsRepaint(0.25, 0.25));
    EXPECT_TRUE(hourglassNeedsRepaint(0.25, 0.26));
    EXPECT_TRUE(hourglassNeedsRepaint(std::nan(""), 0.25));
    EXPECT_TRUE(hourglassNeedsRepaint(std::nan(""), std::nan("")));
}

TEST(HourglassPainter, SandUpAtTheStart)
{
    const QImage image = drawGlass(0);
    EXPECT_TRUE(isSand(image, 9, 4));
    EXPECT_TRUE(isSand(image, 9, 8));
    EXPECT_FALSE(isSand(image, 9, 17.5));
    EXPECT_FALSE(isStream(image, 9, 9.6));    // nothing falls yet
    EXPECT_GT(at(image, 9, 17.5).alpha(), 0); // the empty lower bulb is frosted glass
    // Upright and unsquashed.
    EXPECT_GT(drawnSize(image).height(), 18);
    EXPECT_GT(drawnSize(image).width(), 12);
}

TEST(HourglassPainter, HalfAndHalfWithTheStreamMidway)
{
    const QImage image = drawGlass(0.38);
    EXPECT_TRUE(isSand(image, 9, 4));
    EXPECT_FALSE(isSand(image, 9, 8.5));
    EXPECT_TRUE(isSand(image, 9, 17.5));
    EXPECT_TRUE(isStream(image, 9, 9.6)); // falling into the neck
}

TEST(HourglassPainter, AllSandDownAtTheEndOfTheRun)
{
    const QImage image = drawGlass(0.76);
    EXPECT_FALSE(isSand(image, 9, 4));
    EXPECT_FALSE(isSand(image, 9, 6));
    EXPECT_TRUE(isSand(image, 9, 14));
    EXPECT_TRUE(isSand(image, 9, 17.5));
    EXPECT_FALSE(isStream(image, 9, 9.6));
    EXPECT_GT(drawnSize(image).height(), 18); // not turning yet
}

TEST(HourglassPainter, OnItsSideAndSquashedMidTurn)
{
    // A quarter turn with the length squashed to 12 %: about 22 × 0.12 wide, and as
    // tall as the glass is wide.
    const QSizeF size = drawnSize(drawGlass(0.88));
    EXPECT_LT(size.width(), 4);
    EXPECT_GT(size.height(), 12);
    EXPECT_LT(size.height(), 15);
    // A little past the run it has barely started to turn.
    const QSizeF early = drawnSize(drawGlass(0.77));
    EXPECT_GT(early.height(), 17);
}

TEST(HourglassPainter, TurnedOverAtTheEndOfTheCycle)
{
    const QImage start = drawGlass(0);
    const QImage end = drawGlass(1);
    // The full pile now lies at the top, its point reaching down through the neck.
    EXPECT_TRUE(isSand(end, 9, 4));
    EXPECT_FALSE(isSand(end, 9, 17.5));
    EXPECT_TRUE(isSand(end, 9, 12.5));
    EXPECT_FALSE(isSand(start, 9, 12.5));
    // The sand's gradient runs from light top-left to dark bottom-right in the glass's
    // own frame, so turned over the top-left of the sand is the dark end.
    EXPECT_LT(at(end, 6, 4).red() + 25, at(start, 6, 4).red());
    EXPECT_GT(drawnSize(end).height(), 18);
}
