#include "home_support.h"
#include "ui/background/home_video_background.h"
#include "ui/glass/backdrop_blur.h"
#include "ui/glass/liquid_dock_glass_surface.h"
#include "ui/home/liquid_connection_dock.h"
#include "ui/home/liquid_glass_home_page.h"
#include "ui/home/minimal_connect_control.h"

#include <QDir>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

QImage twoColours(QSize size, QColor first, QColor second, Qt::Orientation split)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    if (split == Qt::Vertical) {
        painter.fillRect(0, 0, size.width(), size.height() / 2, first);
        painter.fillRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2, second);
    } else {
        painter.fillRect(0, 0, size.width() / 2, size.height(), first);
        painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), second);
    }
    return image;
}

// A background and a glass panel over its lower part, in one window as in the client.
struct GlassScene {
    explicit GlassScene(const QImage& picture)
        : background(new PictureWidget(picture, &window))
        , surface(new LiquidDockGlassSurface(QMargins(), 28, &window))
    {
        window.resize(picture.size());
        background->setGeometry(window.rect());
        const QMargins shadow = LiquidDockGlassSurface::shadowMargins();
        surface->setGeometry(QRect(20, 380, 708, 92) + shadow);
        surface->setBackdrop(background);
    }
    // A pixel of the panel, in panel coordinates.
    QColor panelPixel(const QImage& shot, int x, int y) const
    {
        const QPoint at = surface->geometry().topLeft() + surface->panelRect().topLeft() + QPoint(x, y);
        return shot.pixelColor((QPointF(at) * shot.devicePixelRatio()).toPoint());
    }

    QWidget window;
    PictureWidget* background;
    LiquidDockGlassSurface* surface;
};

} // namespace

TEST(BackdropBlur, ShrinksByAveragingBlocksOfTheSourceRectangle)
{
    QImage frame(8, 4, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    frame.setPixelColor(5, 1, Qt::white);
    const QImage small = BackdropBlur::shrink(frame, QRect(4, 0, 4, 4), 2);
    ASSERT_EQ(small.size(), QSize(2, 2));
    EXPECT_EQ(qRed(small.pixel(0, 0)), 255 / 4);
    EXPECT_EQ(qRed(small.pixel(1, 0)), 0);
    EXPECT_EQ(qRed(small.pixel(0, 1)), 0);
    // Clipped to the frame; partial blocks average what they have.
    EXPECT_EQ(BackdropBlur::shrink(frame, QRect(6, 2, 10, 10), 4).size(), QSize(1, 1));
    EXPECT_TRUE(BackdropBlur::shrink(frame, QRect(20, 20, 4, 4), 4).isNull());
}

TEST(BackdropBlur, ShrinkingGivesEveryBlocksAverageRoundedDown)
{
    // Noise, so that the sums take all kinds of values; areas with partial blocks at the
    // right and the bottom, for every factor.
    // Pixels are read and written as they are stored: pixel() and setPixel() would convert
    // from and to premultiplied colours.
    QImage frame(53, 41, QImage::Format_ARGB32_Premultiplied);
    const auto stored = [](const QImage& image, int x, int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    };
    std::mt19937 noise(11);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int alpha = int(noise() % 256);
            const auto channel = [&] { return int(noise() % std::uint32_t(alpha + 1)); };
            reinterpret_cast<QRgb*>(frame.scanLine(y))[x] = qRgba(channel(), channel(), channel(), alpha);
        }
    const QRect area(3, 2, 47, 37);
    for (int factor = 1; factor <= 16; ++factor) {
        const QImage small = BackdropBlur::shrink(frame, area, factor);
        ASSERT_EQ(small.size(), QSize((47 + factor - 1) / factor, (37 + factor - 1) / factor));
        for (int row = 0; row < small.height(); ++row)
            for (int column = 0; column < small.width(); ++column) {
                const QRect block =
                    QRect(area.left() + column * factor, area.top() + row * factor, factor, factor) & area;
                int sums[4] = {};
                for (int y = block.top(); y <= block.bottom(); ++y)
                    for (int x = block.left(); x <= block.right(); ++x) {
                        const QRgb pixel = stored(frame, x, y);
                        sums[0] += qRed(pixel);
                        sums[1] += qGreen(pixel);
                        sums[2] += qBlue(pixel);
                        sums[3] += qAlpha(pixel);
                    }
                const int count = block.width() * block.height();
                const QRgb expected =
                    qRgba(sums[0] / count, sums[1] / count, sums[2] / count, sums[3] / count);
                ASSERT_EQ(stored(small, column, row), expected)
                    << "factor " << factor << " at " << column << "," << row;
            }
    }
}

TEST(BackdropBlur, BlurGivesEachChannelTheRoundedWeightedSumOfItsTaps)
{
    struct Case {
        QSize size;
        qreal sigma;
    };
    const Case cases[] = {{{1, 1}, 2.4}, {{3, 50}, 2.4}, {{37, 11}, 2.4}, {{64, 20}, 0.8}, {{29, 31}, 5}};
    std::mt19937 noise(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma);
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < c.size.height(); ++y)
            for (int i = 0; i < c.size.width() * 4; ++i)
                image.scanLine(y)[i] = uchar(noise() % 256);
        // Spelled out channel by channel: across, then down, each edge pixel repeated.
        const std::vector<int> weights = BackdropBlur::kernel(c.sigma);
        const int reach = int(weights.size() / 2);
        const auto pass = [&](const QImage& in, bool across) {
            QImage out = in.copy();
            for (int y = 0; y < in.height(); ++y)
                for (int x = 0; x < in.width(); ++x)
                    for (int channel = 0; channel < 4; ++channel) {
                        int sum = 128;
                        for (int k = 0; k < int(weights.size()); ++k) {
                            const int tx = across ? std::clamp(x + k - reach, 0, in.width() - 1) : x;
                            const int ty = across ? y : std::clamp(y + k - reach, 0, in.height() - 1);
                            sum += weights[std::size_t(k)] * in.constScanLine(ty)[4 * tx + channel];
                        }
                        out.scanLine(y)[4 * x + channel] = uchar(sum >> 8);
                    }
            return out;
        };
        const QImage expected = pass(pass(image, true), false);
        BackdropBlur::gaussianBlur(image, c.sigma);
        EXPECT_EQ(image, expected);
    }
    int total = 0;
    for (int w : BackdropBlur::kernel(2.4))
        total += w;
    EXPECT_EQ(total, 256);
}

TEST(BackdropBlur, BlurSpreadsAnEdgeAndKeepsFlatAreas)
{
    QImage image = twoColours(QSize(40, 10), Qt::red, Qt::blue, Qt::Horizontal);
    BackdropBlur::gaussianBlur(image, 2.4);
    EXPECT_EQ(image.pixelColor(0, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(39, 5), QColor(Qt::blue));
    const QColor edge = image.pixelColor(19, 5);
    EXPECT_GT(edge.red(), 60);
    EXPECT_GT(edge.blue(), 60);
}

TEST(DockGlass, WithoutABackgroundDrawsTheGradientPanelAlone)
{
    registerFonts();
    LiquidDockGlassSurface surface(QMargins(), 28);
    surface.resize(QSize(708, 92).grownBy(LiquidDockGlassSurface::shadowMargins()));
    const qreal ratio = surface.devicePixelRatioF();
    QImage shot(surface.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(ratio);
    shot.fill(Qt::transparent);
    surface.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto pixel = [&](QPoint at) { return shot.pixelColor((QPointF(at) * ratio).toPoint()); };
    const QRect panel = surface.panelRect();
    EXPECT_FALSE(surface.hasBackdrop());
    const QColor middle = pixel(panel.center());
    EXPECT_GT(middle.alpha(), 150);
    EXPECT_GT(middle.lightness(), 220);
    // The rounded corner leaves the very corner of the panel open (only shadow there).
    EXPECT_LT(pixel(panel.topLeft()).alpha(), 60);
    // The shadow falls below the panel.
    EXPECT_GT(pixel(QPoint(panel.center().x(), panel.bottom() + 6)).alpha(), 5);
}

TEST(DockGlass, BlursWhatLiesBehindThePanelAndNothingElse)
{
    registerFonts();
    // Green above the dock, blue where the dock lies: the glass must look blue.
    GlassScene scene(twoColours(QSize(748, 496), QColor(0, 200, 0), QColor(20, 40, 220), Qt::Vertical));
    const QImage shot = scene.window.grab().toImage();
    ASSERT_TRUE(scene.surface->hasBackdrop());
    const QColor middle = scene.panelPixel(shot, 354, 46);
    EXPECT_GT(middle.blue(), middle.green() + 40);
    EXPECT_GT(middle.blue(), middle.red() + 40);
    // Frosted: lighter than the blue behind it.
    EXPECT_GT(middle.red(), 60);
}

TEST(DockGlass, SoftensAnEdgeInTheBackground)
{
    registerFonts();
    GlassScene scene(twoColours(QSize(748, 496), QColor(220, 30, 30), QColor(30, 30, 220), Qt::Horizontal));
    const QImage shot = scene.window.grab().toImage();
    // The edge runs through x = 374, the panel's middle is at 354 in its own terms.
    const QColor nearLeft = scene.panelPixel(shot, 354 - 4, 46);
    const QColor farLeft = scene.panelPixel(shot, 100, 46);
    EXPECT_GT(nearLeft.blue(), farLeft.blue() + 20); // blue bleeds over the edge
    EXPECT_GT(farLeft.red(), farLeft.blue() + 60);
    EXPECT_GT(nearLeft.red(), nearLeft.blue()); // still more red on the red side
}

TEST(DockGlass, FollowsTheHomeBackground)
{
    registerFonts();
    QWidget window;
    window.resize(748, 496);
    auto* background = new HomeVideoBackground(&window);
    background->setGeometry(window.rect());
    auto* surface = new LiquidDockGlassSurface(QMargins(), 28, &window);
    surface->setGeometry(QRect(20, 380, 708, 92) + LiquidDockGlassSurface::shadowMargins());
    surface->setBackdrop(background);
    window.grab();
    EXPECT_TRUE(surface->hasBackdrop());
    delete background; // leaving the home screen may drop the background first
    surface->backdropChanged();
    window.grab();
    EXPECT_FALSE(surface->hasBackdrop());
}

namespace {

// A bright, busy stand-in for the home picture: a warm sky, soft colour clouds and
// thin stripes, so the blur of the glass shows.
QImage samplePicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0xF3, 0xEE, 0xE6));
    sky.setColorAt(0.6, QColor(0xE4, 0xD6, 0xC8));
    sky.setColorAt(1, QColor(0xB9, 0xA4, 0x93));
    painter.fillRect(image.rect(), sky);
    const struct {
        QPointF centre;
        qreal radius;
        QColor colour;
    } clouds[] = {{{150, 420}, 220, QColor(0xE2, 0x6A, 0x4C, 200)},
                  {{560, 470}, 260, QColor(0x3C, 0x6E, 0xC8, 180)},
                  {{420, 160}, 200, QColor(0xF0, 0xB8, 0x5A, 160)}};
    for (const auto& cloud : clouds) {
        QRadialGradient g(cloud.centre, cloud.radius);
        g.setColorAt(0, cloud.colour);
        g.setColorAt(1, Qt::transparent);
        painter.fillRect(image.rect(), g);
    }
    painter.setPen(QPen(QColor(40, 40, 40, 120), 3));
    for (int x = -200; x < size.width(); x += 28)
        painter.drawLine(x, size.height(), x + 200, size.height() - 200);
    return image;
}

} // namespace

TEST(DockGlass, AnOpaqueBackgroundComesOutAsThePaintersBrushGivesIt)
{
    registerFonts();
    // The same picture, opaque (scaled onto the panel by the glass itself) and in a format
    // that may hold translucency (filled in through the painter's smooth brush).
    const QImage picture = samplePicture(QSize(748, 496));
    GlassScene opaque(picture.convertToFormat(QImage::Format_RGB32));
    GlassScene painted(picture);
    const QRect dock = opaque.surface->geometry();
    const QImage a = opaque.window.grab().toImage().copy(dock);
    const QImage b = painted.window.grab().toImage().copy(dock);
    ASSERT_TRUE(opaque.surface->hasBackdrop());
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    // The brush weighs its two neighbours a little more coarsely; a sample from a wrong
    // place or a corner not cut would differ by far more over the picture's stripes.
    EXPECT_LE(largest, 2);
}

// Renders the page over a picture as the window will show it and keeps the PNG beside
// the test for a look; the probes are coarse.
TEST(HomeLook, PageOverAPicture)
{
    registerFonts();
    const QSize area(748, 496);
    QWidget window;
    window.resize(area);
    auto* background = new PictureWidget(samplePicture(area), &window);
    background->setGeometry(window.rect());
    auto* page = new LiquidGlassHomePage({}, {}, &window);
    page->setGeometry(window.rect());
    page->setBackground(background);
    HomeValues values;
    values.connected = true;
    values.usableNodeCount = 12;
    values.lastRttMs = 143;
    values.sessionClock = QStringLiteral("00:14:09");
    ShellInputs inputs;
    inputs.home = values;
    page->apply(inputs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    const QImage shot = window.grab().toImage();
    shot.save(QDir::current().filePath(QStringLiteral("home_page_connected.png")));
    values.connected = false;
    values.busy = true;
    inputs.home = values;
    page->apply(inputs);
    QTest::qWait(300);
    window.grab().toImage().save(QDir::current().filePath(QStringLiteral("home_page_connecting.png")));
    values.busy = false;
    values.pinging = true;
    inputs.home = values;
    page->apply(inputs);
    QTest::qWait(400);
    window.grab().toImage().save(QDir::current().filePath(QStringLiteral("home_page_pinging.png")));

    // The glass is lighter than the picture it covers, the page above the dock is the
    // picture itself.
    const QRect panel = page->dock()->panelRect().translated(page->dock()->pos());
    const qreal ratio = shot.devicePixelRatio();
    const QPoint probe = QPointF(QPointF(panel.left() + 240, panel.center().y()) * ratio).toPoint();
    const QImage picture = background->frame();
    EXPECT_GT(shot.pixelColor(probe).lightness(), picture.pixelColor(probe).lightness());
    EXPECT_EQ(shot.pixelColor(10, 10), picture.pixelColor(10, 10));
}
