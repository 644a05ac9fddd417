// The glass of the title bar's two capsules (about 200 × 40 at (25, 16) and 72 × 40 at
// (664, 16)): drawn once at start, target at most 20 ms. The drawing happens in the glass
// helper program. BM_GlassRenderBothCapsules is the drawing itself, in a context made
// here as the helper makes it; BM_GlassAssetLoad is the helper's start until it is ready
// (process, OpenGL context, poster, shader compilation); BM_GlassBothCapsulesFromHelper is
// a started helper asked for both capsules until both images are in the client. Without
// OpenGL the glass benchmarks say so and skip.
// BM_BackgroundVideoFrame: the home background taking one decoded 380 × 290 video frame
// (the size of the video we ship) and composing the 748 × 568 frame from it (conversion
// with the scaling, the veil), the work done for every frame the video shows.
// BM_BackgroundPlaybackSecond: the process's CPU time for each second of real playback
// (decoding in the platform's threads included).

#include "platform/assets.h"
#include "ui/background/home_video_background.h"
#include "ui/background/video_player.h"
#include "ui/glass/glass_assets.h"
#include "ui/glass/glass_helper.h"
#include "ui/glass/render/glass_backdrop.h"
#include "ui/glass/render/glass_renderer.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QOpenGLContext>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

bool openGLAvailable()
{
    QOpenGLContext context;
    return context.create();
}

std::unique_ptr<GlassAssetLoad> loadedAssets()
{
    auto load = std::make_unique<GlassAssetLoad>();
    QEventLoop loop;
    QObject::connect(load.get(), &GlassAssetLoad::finished, &loop, &QEventLoop::quit);
    load->request();
    loop.exec();
    return load;
}

void renderBothCapsules(GlassRenderer& renderer)
{
    benchmark::DoNotOptimize(renderer.render(QSize(200, 40), QPointF(25, 16), 1.0));
    benchmark::DoNotOptimize(renderer.render(QSize(72, 40), QPointF(664, 16), 1.0));
}

void BM_GlassAssetLoad(benchmark::State& state)
{
    if (!openGLAvailable()) {
        state.SkipWithError("no OpenGL on this platform (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        const auto load = loadedAssets();
        if (load->state() != GlassAssetLoad::State::Ready) {
            state.SkipWithError(load->errorString().toUtf8().constData());
            return;
        }
    }
}
BENCHMARK(BM_GlassAssetLoad)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void BM_GlassBothCapsulesFromHelper(benchmark::State& state)
{
    if (!openGLAvailable()) {
        state.SkipWithError("no OpenGL on this platform (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto load = loadedAssets();
        if (load->state() != GlassAssetLoad::State::Ready) {
            state.SkipWithError(load->errorString().toUtf8().constData());
            return;
        }
        GlassHelper& helper = *load->assets()->renderer;
        state.ResumeTiming();
        const auto both = [&helper] {
            return !helper.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull() &&
                   !helper.image(QSize(72, 40), QPointF(664, 16), 1.0).isNull();
        };
        QEventLoop loop;
        QObject::connect(&helper, &GlassHelper::imageReady, &loop, [&] {
            if (both())
                loop.quit();
        });
        if (!both())
            loop.exec();
    }
}
BENCHMARK(BM_GlassBothCapsulesFromHelper)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void BM_GlassRenderBothCapsules(benchmark::State& state)
{
    if (!openGLAvailable()) {
        state.SkipWithError("no OpenGL on this platform (run under xvfb-run)");
        return;
    }
    QFile shader(Assets::path(QLatin1String(kGlassShaderAsset)));
    if (!shader.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no shader beside the benchmark");
        return;
    }
    QString error;
    const auto renderer = GlassRenderer::create(
        shader.readAll(), glassBackdrop(QImage(Assets::path(QLatin1String(kHomePosterAsset)))), &error);
    if (!renderer) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    renderBothCapsules(*renderer);
    for (auto _ : state) {
        renderer->clearCache();
        renderBothCapsules(*renderer);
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
    QEventLoop loop;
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
