// Frame costs of the home screen: one hourglass frame at twice the pixel ratio, one
// frame of the dock's glass (shrink, blur and paint of a new background frame) across a
// wide window, and one frame of the background video turned into an image and scaled
// onto the card.

#include "ui/background/cover_scale.h"
#include "ui/background/video_frame_image.h"
#include "ui/glass/backdrop_blur.h"
#include "ui/glass/liquid_dock_glass_surface.h"
#include "ui/home/hourglass_painter.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/backdrop_source.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVideoFrame>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

void BM_HourglassFrame(benchmark::State& state)
{
    const qreal ratio = 2;
    const QSizeF box = Theme::kPing.hourglass;
    QImage image((box * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    qreal t = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintHourglass(painter, box, t);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        // About 80 frames a cycle at 60 frames a second: every phase gets its share.
        t += 1.0 / 80;
        if (t > 1)
            t -= 1;
    }
}
BENCHMARK(BM_HourglassFrame)->Unit(benchmark::kMicrosecond);

QImage picture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0xF3, 0xEE, 0xE6));
    sky.setColorAt(1, QColor(0xB9, 0xA4, 0x93));
    painter.fillRect(image.rect(), sky);
    QRadialGradient cloud(QPointF(size.width() * 0.4, size.height() * 0.9), size.height() * 0.6);
    cloud.setColorAt(0, QColor(0x3C, 0x6E, 0xC8, 180));
    cloud.setColorAt(1, Qt::transparent);
    painter.fillRect(image.rect(), cloud);
    return image;
}

// The background: a widget whose frame is the picture.
class Backdrop : public BackdropSource {
public:
    explicit Backdrop(QImage frame, QWidget* parent)
        : BackdropSource(parent)
        , m_frame(std::move(frame))
    {
    }
    QImage frame() const override { return m_frame; }

private:
    QImage m_frame;
};

struct GlassScene {
    explicit GlassScene(int width)
    {
        const QSize area(width, 496);
        window.resize(area);
        backdrop = new Backdrop(picture(area), &window);
        backdrop->setGeometry(window.rect());
        surface = new LiquidDockGlassSurface(QMargins(), Theme::kDock.radius, &window);
        surface->setGeometry(QRect(Theme::kDock.margin,
                                   area.height() - Theme::kDock.margin - Theme::kDock.height,
                                   width - 2 * Theme::kDock.margin, Theme::kDock.height) +
                             LiquidDockGlassSurface::shadowMargins());
        surface->setBackdrop(backdrop);
        target = QImage(surface->size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint()
    {
        target.fill(Qt::transparent);
        surface->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }

    QWidget window;
    Backdrop* backdrop;
    LiquidDockGlassSurface* surface;
    QImage target;
};

// Each iteration is one new background frame: the glass shrinks and blurs the part under
// the panel again and paints itself.
void BM_DockGlassFrame(benchmark::State& state)
{
    GlassScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.surface->backdropChanged();
        scene.paint();
    }
    state.counters["has_backdrop"] = scene.surface->hasBackdrop() ? 1 : 0;
}
BENCHMARK(BM_DockGlassFrame)->Arg(760)->Arg(1520)->Unit(benchmark::kMicrosecond);

// The whole panel painted again over an unchanged background (the blur is kept).
void BM_DockGlassRepaint(benchmark::State& state)
{
    GlassScene scene(static_cast<int>(state.range(0)));
    scene.paint();
    for (auto _ : state)
        scene.paint();
}
BENCHMARK(BM_DockGlassRepaint)->Arg(1520)->Unit(benchmark::kMicrosecond);

// The blur alone, for the panel of a 1520 px wide window.
void BM_DockBlurOnly(benchmark::State& state)
{
    const QImage frame = picture(QSize(1520, 496));
    const QRect source(0, 340, 1520, 156);
    for (auto _ : state) {
        QImage small = BackdropBlur::shrink(frame, source, Theme::kDock.blurDownscale);
        BackdropBlur::gaussianBlur(small, Theme::kDock.blurSigma);
        benchmark::DoNotOptimize(small.constBits());
    }
}
BENCHMARK(BM_DockBlurOnly)->Unit(benchmark::kMicrosecond);

void BM_DockShrinkOnly(benchmark::State& state)
{
    const QImage frame = picture(QSize(1520, 496));
    const QRect source(0, 340, 1520, 156);
    for (auto _ : state) {
        QImage small = BackdropBlur::shrink(frame, source, Theme::kDock.blurDownscale);
        benchmark::DoNotOptimize(small.constBits());
    }
}
BENCHMARK(BM_DockShrinkOnly)->Unit(benchmark::kMicrosecond);

// A frame of the background video's size in the decoder's layout, with smooth colours and
// some noise, as a decoded picture has.
QVideoFrame videoFrame(QVideoFrameFormat::PixelFormat layout)
{
    const QSize size(380, 290);
    QVideoFrameFormat format(size, layout);
    format.setColorSpace(QVideoFrameFormat::ColorSpace_BT709);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(format);
    frame.map(QVideoFrame::WriteOnly);
    std::mt19937 noise(7);
    const auto sample = [&](int base) { return uchar(std::clamp(base + int(noise() % 9) - 4, 16, 240)); };
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.bits(0)[y * frame.bytesPerLine(0) + x] = sample(40 + (x + y) / 4);
    const int chromaPlanes = frame.planeCount() - 1;
    for (int plane = 1; plane <= chromaPlanes; ++plane) {
        const int bytes = (size.width() / 2) * (chromaPlanes == 1 ? 2 : 1);
        for (int y = 0; y < size.height() / 2; ++y)
            for (int x = 0; x < bytes; ++x)
                frame.bits(plane)[y * frame.bytesPerLine(plane) + x] = sample(96 + x / 4 + y / 2);
    }
    frame.unmap();
    return frame;
}

// The home screen's veil, read off the painter the way the background reads it.
ChannelTone veil()
{
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int i = 0; i < 256; ++i)
        ramp.setPixel(i, 0, qRgb(i, i, i));
    QPainter painter(&ramp);
    QColor white(Qt::white);
    white.setAlphaF(float(Theme::kHomeVeil));
    painter.fillRect(ramp.rect(), white);
    painter.end();
    ChannelTone tone{};
    for (int i = 0; i < 256; ++i)
        tone[std::size_t(i)] = uchar(qRed(ramp.pixel(i, 0)));
    return tone;
}

// One decoded frame of the background video as an image: planar (0) or interleaved (1)
// chroma, without (0) or with (1) the veil.
void BM_VideoFrameImage(benchmark::State& state)
{
    const QVideoFrame frame =
        videoFrame(state.range(0) == 0 ? QVideoFrameFormat::Format_YUV420P : QVideoFrameFormat::Format_NV12);
    const ChannelTone tone = veil();
    const ChannelTone* veiled = state.range(1) == 1 ? &tone : nullptr;
    for (auto _ : state) {
        const QImage image = videoFrameImage(frame, veiled);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_VideoFrameImage)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// That image scaled to cover the card of a window of the design size, as every frame is.
void BM_VideoCoverScale(benchmark::State& state)
{
    const QImage image = videoFrameImage(videoFrame(QVideoFrameFormat::Format_YUV420P));
    QImage card(748, 568, QImage::Format_RGB32);
    const QRectF from = Paint::coverSource(QSizeF(image.size()), QSizeF(card.size()));
    for (auto _ : state) {
        scaleOnto(image, from, card);
        benchmark::DoNotOptimize(card.constBits());
    }
}
BENCHMARK(BM_VideoCoverScale)->Unit(benchmark::kMicrosecond);

} // namespace
