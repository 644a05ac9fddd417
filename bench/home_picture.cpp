// The home screen as one picture, for holding what two builds draw against each other
// pixel by pixel: the window at its usual size over a background that stands still (the
// video's first frame, or the poster with the animation's first frame), written as a PNG.
// usage: home_picture video|poster OUT.png
//        home_picture --compare A.png B.png [MARKED.png]
// The comparison prints how many pixels differ, by how many levels at most, and where;
// MARKED.png shows the first picture faded with the differing pixels in red.

#include "platform/assets.h"
#include "platform/detached_task.h"
#include "ui/app_theme.h"
#include "ui/background/home_video_background.h"
#include "ui/background/video_player.h"
#include "ui/fonts.h"
#include "ui/home/liquid_glass_home_page.h"
#include "ui/window/desktop_shell.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// Plays one frame, over and over as far as anyone can tell.
class StillPlayer : public VideoPlayer {
public:
    explicit StillPlayer(QVideoFrame frame)
        : m_frame(std::move(frame))
    {
    }
    QCoro::Task<> initialize() override { co_return; }
    bool isInitialized() const override { return true; }
    QCoro::Task<> setLooping(bool) override { co_return; }
    QCoro::Task<> setVolume(qreal) override { co_return; }
    QCoro::Task<> play() override
    {
        QTimer::singleShot(0, this, [this] { emit frameChanged(m_frame); });
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> rewind() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }

private:
    QVideoFrame m_frame;
};

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The first frame the platform's player decodes from the home video.
QVideoFrame firstVideoFrame()
{
    MediaVideoPlayer player(Assets::path(QLatin1String(Assets::kHomeVideo)));
    QVideoFrame first;
    QObject::connect(&player, &VideoPlayer::frameChanged, [&first](const QVideoFrame& frame) {
        if (!first.isValid() && frame.isValid())
            first = frame;
    });
    startDetached([](MediaVideoPlayer* p) -> QCoro::Task<> {
        co_await p->initialize();
        if (p->isInitialized())
            co_await p->play();
    }(&player));
    QElapsedTimer timer;
    timer.start();
    while (!first.isValid() && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    startDetached(player.dispose());
    settle(200);
    return first;
}

int picture(bool video, const QString& out)
{
    QVideoFrame frame;
    if (video) {
        frame = firstVideoFrame();
        if (!frame.isValid()) {
            std::fprintf(stderr, "the video gave no frame\n");
            return 1;
        }
    }
    MainWindow window;
    auto* shell = new DesktopShell(
        [](int pageIndex, QWidget* parent) -> ShellPage* {
            if (pageIndex != 0)
                return nullptr;
            return new LiquidGlassHomePage([] {}, [] {}, parent);
        },
        {}, &window, std::chrono::milliseconds(0),
        [video, frame](QWidget* parent) {
            return new HomeVideoBackground(parent,
                                           [video, frame](const QString&) -> std::unique_ptr<VideoPlayer> {
                                               if (!video)
                                                   return nullptr;
                                               return std::make_unique<StillPlayer>(frame);
                                           });
        });
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    ShellInputs inputs;
    inputs.pageIndex = 0;
    inputs.accent = Theme::accent(0);
    inputs.home.usableNodeCount = 3;
    shell->apply(inputs);
    window.applyWindowOptions();
    window.present();
    shell->setExposed(true);
    settle(1500);
    // Rendered into an image, as the window paints into its backing store (a grab would
    // paint into a pixmap, which the background draws by another path).
    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_RGB32);
    image.setDevicePixelRatio(window.devicePixelRatio());
    window.render(&image);
    if (!image.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %dx%d\n", qPrintable(out), image.width(), image.height());
    if (video)
        std::printf("video frame %dx%d, format %d, %lld us\n", frame.width(), frame.height(),
                    int(frame.pixelFormat()), qint64(frame.endTime() - frame.startTime()));
    return 0;
}

int compare(const QString& first, const QString& second, const QString& differences)
{
    const QImage a = QImage(first).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(second).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        std::printf("the pictures cannot be compared (missing or of different sizes)\n");
        return 1;
    }
    qint64 differing = 0;
    int largest = 0;
    QRect where;
    // The first picture, faded, with every pixel that differs in red.
    QImage marked = a.copy();
    {
        QPainter fade(&marked);
        fade.fillRect(marked.rect(), QColor(255, 255, 255, 200));
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (left[x] == right[x])
                continue;
            ++differing;
            largest = std::max({largest, std::abs(qRed(left[x]) - qRed(right[x])),
                                std::abs(qGreen(left[x]) - qGreen(right[x])),
                                std::abs(qBlue(left[x]) - qBlue(right[x]))});
            where |= QRect(x, y, 1, 1);
            marked.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    std::printf("%lld of %lld pixels differ, by at most %d levels", differing, qint64(a.width()) * a.height(),
                largest);
    if (differing)
        std::printf(", within %dx%d+%d+%d", where.width(), where.height(), where.x(), where.y());
    std::printf("\n");
    if (!differences.isEmpty() && !marked.save(differences))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--compare") == 0)
        return compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    QApplication app(argc, argv);
    Fonts::registerAll();
    AppTheme::apply(app);
    const QStringList args = app.arguments();
    if (args.size() == 3 && (args[1] == QLatin1String("video") || args[1] == QLatin1String("poster")))
        return picture(args[1] == QLatin1String("video"), args[2]);
    std::fprintf(stderr, "usage: home_picture video|poster OUT.png | --compare A.png B.png [MARKED.png]\n");
    return 2;
}
