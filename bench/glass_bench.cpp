// The glass of the title bar's two capsules (about 200 × 40 at (25, 16) and 72 × 40 at
// (664, 16)): target at most 20 ms. BM_GlassBothCapsulesWarmCache is a start of the client
// that finds both images in its cache (a fresh GlassImages reading them); no helper runs.
// BM_GlassBothCapsulesColdCache is a first start: the glass helper program started for
// both capsules (process, OpenGL context, poster, shader compilation, drawing, files)
// until both images are in the client; the panels are plain meanwhile, and the first
// window does not wait for it. BM_GlassRenderBothCapsules is the drawing itself, in a
// context made here as the helper makes it. Without OpenGL the glass benchmarks say so
// and skip.
// BM_BackgroundVideoFrame: the home background taking one decoded 380 × 290 video frame
// (the size of the video we ship) and composing the 748 × 568 frame from it (conversion
// with the scaling, the veil), the work done for every frame the video shows.
// BM_BackgroundPlaybackSecond: the process's CPU time for each second of real playback
// (decoding in the platform's threads included).

#include "platform/assets.h"
#include "ui/background/home_video_background.h"
#include "ui/background/video_player.h"
#include "ui/glass/glass_images.h"
#include "ui/glass/render/glass_backdrop.h"
#include "ui/glass/render/glass_renderer.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

bool openGLAvailable()
{
    QOpenGLContext context;
    return context.create();
}

bool bothCapsules(GlassImages& images)
{
    const bool left = !images.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull();
    const bool right = !images.image(QSize(72, 40), QPointF(664, 16), 1.0).isNull();
    return left && right;
}

// Asks for both capsules as the title bar does and waits until both are in the client.
// False, with the reason, when they cannot be had.
bool glassOfBothCapsules(GlassImages& images, benchmark::State& state)
{
    if (!bothCapsules(images)) {
        QEventLoop loop;
        QObject::connect(&images, &GlassImages::imageReady, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (bothCapsules(images))
        return true;
    state.SkipWithError(images.failure().toUtf8().constData());
    return false;
}

GlassImages::Options optionsWithCache(const QTemporaryDir& cache)
{
    GlassImages::Options options = GlassImages::defaults();
    options.cacheFolder = cache.filePath(QStringLiteral("glass"));
    return options;
}

void BM_GlassBothCapsulesColdCache(benchmark::State& state)
{
    if (!openGLAvailable()) {
        state.SkipWithError("no OpenGL on this platform (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<QTemporaryDir>();
        auto images = std::make_unique<GlassImages>(optionsWithCache(*cache));
        state.ResumeTiming();
        const bool drawn = glassOfBothCapsules(*images, state);
        state.PauseTiming();
        images.reset();
        cache.reset();
        state.ResumeTiming();
        if (!drawn)
            return;
    }
}
BENCHMARK(BM_GlassBothCapsulesColdCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void BM_GlassBothCapsulesWarmCache(benchmark::State& state)
{
    if (!openGLAvailable()) {
        state.SkipWithError("no OpenGL on this platform (run under xvfb-run)");
        return;
    }
    const QTemporaryDir cache;
    {
        GlassImages first(optionsWithCache(cache));
        if (!glassOfBothCapsules(first, state))
            return;
    }
    for (auto _ : state) {
        GlassImages images(optionsWithCache(cache));
        if (!bothCapsules(images) || images.helperRuns() != 0) {
            state.SkipWithError("the cache was not used");
            return;
        }
    }
}
BENCHMARK(BM_GlassBothCapsulesWarmCache)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void BM_GlassRenderBothCapsules(benchmark::State& state)
{
    if (!openGLAvailable()) {
        state.SkipWithError("no OpenGL on this platform (run under xvfb-run)");
        return;
    }
    QFile shader(Assets::path(QLatin1String(Assets::kGlassShader)));
    if (!shader.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no shader beside the benchmark");
        return;
    }
    QString error;
    const auto renderer = GlassRenderer::create(
        shader.readAll(), glassBackdrop(QImage(Assets::path(QLatin1String(Assets::kHomePoster)))), &error);
    if (!renderer) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->render(QSize(200, 40), QPointF(25, 16), 1.0));
        benchmark::DoNotOptimize(renderer->render(QSize(72, 40), QPointF(664, 16), 1.0));
    }
}
BENCHMARK(BM_GlassRenderBothCapsules)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// Hands the background the frames the benchmark makes.
class BenchPlayer : public VideoPlayer {
public:
    QCoro::Task<> initialize() override { co_return; }
    bool isInitialized() const override { return true; }
    QCoro::Task<> setLooping(bool) override { co_return; }
    QCoro::Task<> setVolume(qreal) override { co_return; }
    QCoro::Task<> play() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> rewind() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
    void show(const QVideoFrame& frame) { emit frameChanged(frame); }
};

// A frame as the decoder hands it over: planar YUV 4:2:0, a soft gradient.
QVideoFrame decodedFrame(int shade)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(380, 290), QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        const int rows = plane == 0 ? 290 : 145;
        for (int y = 0; y < rows; ++y)
            std::memset(frame.bits(plane) + y * frame.bytesPerLine(plane),
                        plane == 0 ? (shade + y / 8) % 256 : 128, size_t(frame.bytesPerLine(plane)));
    }
    frame.unmap();
    return frame;
}

void BM_BackgroundVideoFrame(benchmark::State& state)
{
    BenchPlayer* player = nullptr;
    HomeVideoBackground background(nullptr, [&player](const QString&) {
        auto made = std::make_unique<BenchPlayer>();
        player = made.get();
        return made;
    });
    background.resize(748, 568);
    // The background makes its player once it has been drawn.
    background.grab();
    QEventLoop loop;
    while (!player)
        loop.processEvents();
    while (!background.showsVideo()) {
        player->show(decodedFrame(0));
        loop.processEvents();
    }
    const QVideoFrame frames[2] = {decodedFrame(40), decodedFrame(80)};
    int index = 0;
    for (auto _ : state) {
        player->show(frames[index ^= 1]);
        benchmark::DoNotOptimize(background.frame());
    }
}
BENCHMARK(BM_BackgroundVideoFrame)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

// One second of the home background playing the real video (decoding included, in the
// platform's threads): the CPU time it takes per second is its load on the machine.
void BM_BackgroundPlaybackSecond(benchmark::State& state)
{
    HomeVideoBackground background;
    background.resize(748, 568);
    background.show();
    int frames = 0;
    QObject::connect(&background, &HomeVideoBackground::frameChanged, [&] {
        ++frames;
        // What the home dock does with every frame: read it.
        benchmark::DoNotOptimize(background.frame());
    });
    QEventLoop loop;
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    QObject::connect(&background, &HomeVideoBackground::frameChanged, &loop, [&] {
        if (background.showsVideo())
            loop.quit();
    });
    loop.exec();
    if (!background.showsVideo()) {
        state.SkipWithError("the video does not play on this platform");
        return;
    }
    frames = 0;
    for (auto _ : state) {
        QEventLoop second;
        QTimer::singleShot(1000, &second, &QEventLoop::quit);
        second.exec();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BackgroundPlaybackSecond)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
