#include "asset_folder.h"
#include "platform/assets.h"
#include "ui/background/home_video_background.h"
#include "ui/background/video_player.h"
#include "ui/glass/liquid_dock_glass_surface.h"

#include <QBackingStore>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QMovie>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What happened to the players a background made, kept past their lifetime.
struct PlayerLog {
    int created = 0;
    int disposed = 0;
};

// A player whose opening the test answers, for the paths that the platform's player
// cannot be steered into.
class ScriptedPlayer : public VideoPlayer {
    Q_OBJECT
public:
    explicit ScriptedPlayer(std::shared_ptr<PlayerLog> log)
        : m_log(std::move(log))
    {
        ++m_log->created;
    }

    QCoro::Task<> initialize() override
    {
        if (!m_answered)
            co_await qCoro(this, &ScriptedPlayer::answered);
    }
    bool isInitialized() const override { return m_opens; }
    QCoro::Task<> setLooping(bool looping) override
    {
        m_looping = looping;
        co_return;
    }
    QCoro::Task<> setVolume(qreal volume) override
    {
        m_volume = volume;
        co_return;
    }
    QCoro::Task<> play() override
    {
        m_playing = true;
        co_return;
    }
    QCoro::Task<> pause() override
    {
        m_playing = false;
        co_return;
    }
    QCoro::Task<> rewind() override
    {
        ++m_rewinds;
        co_return;
    }
    // Unlike the platform's player, this one leaves an opening in progress to the test.
    QCoro::Task<> dispose() override
    {
        ++m_log->disposed;
        co_return;
    }

    void answer(bool opens)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_opens = opens;
        emit answered();
    }

    void showFrame(QColor colour)
    {
        showFrame(QSize(64, 48), [colour](int) { return colour; });
    }

    // A frame of this size whose columns have the colours given.
    void showFrame(QSize size, const std::function<QColor(int)>& columnColour)
    {
        QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
        frame.map(QVideoFrame::WriteOnly);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
            for (int x = 0; x < size.width(); ++x)
                line[x] = columnColour(x).rgba();
        }
        frame.unmap();
        emit frameChanged(frame);
    }

    void fail() { emit failed(); }

    bool m_looping = false;
    qreal m_volume = 1;
    bool m_playing = false;
    int m_rewinds = 0;

signals:
    void answered();

private:
    std::shared_ptr<PlayerLog> m_log;
    bool m_answered = false;
    bool m_opens = false;
};

// The platform's player, counted.
class CountedPlayer : public VideoPlayer {
public:
    CountedPlayer(const QString& file, std::shared_ptr<PlayerLog> log)
        : m_inner(file, std::chrono::seconds(8))
        , m_log(std::move(log))
    {
        ++m_log->created;
        connect(&m_inner, &VideoPlayer::frameChanged, this, &VideoPlayer::frameChanged);
        connect(&m_inner, &VideoPlayer::failed, this, &VideoPlayer::failed);
    }
    QCoro::Task<> initialize() override { return m_inner.initialize(); }
    bool isInitialized() const override { return m_inner.isInitialized(); }
    QCoro::Task<> setLooping(bool looping) override { return m_inner.setLooping(looping); }
    QCoro::Task<> setVolume(qreal volume) override { return m_inner.setVolume(volume); }
    QCoro::Task<> play() override { return m_inner.play(); }
    QCoro::Task<> pause() override { return m_inner.pause(); }
    QCoro::Task<> rewind() override { return m_inner.rewind(); }
    QCoro::Task<> dispose() override
    {
        ++m_log->disposed;
        return m_inner.dispose();
    }

private:
    MediaVideoPlayer m_inner;
    std::shared_ptr<PlayerLog> m_log;
};

struct Scripted {
    // An opening nobody answered would keep its task waiting past the test.
    ~Scripted()
    {
        if (player) {
            player->answer(false);
            QTest::qWait(10);
        }
    }

    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    QPointer<ScriptedPlayer> player;

    HomeVideoBackground::PlayerFactory factory()
    {
        return [this](const QString&) {
            auto made = std::make_unique<ScriptedPlayer>(log);
            player = made.get();
            return made;
        };
    }
};

QColor middleOf(const HomeVideoBackground& background)
{
    const QImage frame = background.frame();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

// The background makes its player once it has first been drawn.
void drawOnce(HomeVideoBackground& background)
{
    background.grab();
    QCoreApplication::processEvents();
}

// Draws the background so that it makes its player, lets the video open and waits until it
// plays.
bool drawnAndPlaying(HomeVideoBackground& background, Scripted& scripted)
{
    drawOnce(background);
    if (!scripted.player)
        return false;
    scripted.player->answer(true);
    return QTest::qWaitFor([&] { return scripted.player->m_playing; }, 5000);
}

// The page colour under the 10 % white veil.
const QColor kVeiledPage(243, 243, 241);

TEST(HomeVideoBackground, AVideoThatCannotOpenLeavesPosterAndAnimationAndIsDisposedOnce)
{
    struct Case {
        const char* name;
        QByteArray video; // empty: no video file at all
    };
    const Case cases[] = {
        {"missing", {}},
        {"broken", QByteArray("\x00\x00\x00\x18"
                              "ftypmp42",
                              12) +
                       QByteArray(4000, '\x5a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetFolder assets({Assets::kHomePoster, Assets::kHomeAnimation});
        if (!c.video.isEmpty())
            assets.write(QLatin1String(Assets::kHomeVideo), c.video);
        auto log = std::make_shared<PlayerLog>();
        HomeVideoBackground background(
            nullptr, [log](const QString& file) { return std::make_unique<CountedPlayer>(file, log); });
        background.resize(748, 568);
        background.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log->disposed > 0; }, 20000));
        QTest::qWait(100);
        EXPECT_EQ(log->created, 1);
        EXPECT_EQ(log->disposed, 1);
        EXPECT_TRUE(background.showsPoster());
        EXPECT_TRUE(background.showsAnimation());
        EXPECT_FALSE(background.showsVideo());
        const auto* animation = background.findChild<QMovie*>(QStringLiteral("home-video-animation"));
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->state(), QMovie::Running);
        EXPECT_NE(middleOf(background), kVeiledPage);
    }
}

#ifdef Q_OS_LINUX
// The libraries this process has mapped, one path per line.
QStringList mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0)
            paths << QString::fromUtf8(line.mid(slash));
    }
    paths.removeDuplicates();
    return paths;
}
#endif

TEST(HomeVideoBackground, TheShippedVideoPlaysAndCoversThePoster)
{
    AssetFolder assets({Assets::kHomePoster, Assets::kHomeAnimation, Assets::kHomeVideo});
    auto log = std::make_shared<PlayerLog>();
    HomeVideoBackground background(
        nullptr, [log](const QString& file) { return std::make_unique<CountedPlayer>(file, log); });
    background.resize(748, 568);
    background.show();
    const QImage before = background.frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return background.showsVideo(); }, 15000))
        << "the video does not play on this platform";
    EXPECT_EQ(log->disposed, 0);
    const QImage playing = background.frame();
    ASSERT_EQ(playing.size(), QSize(748, 568));
    EXPECT_NE(playing.cacheKey(), before.cacheKey());
    // It moves: a later frame differs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return background.frame() != playing; }, 5000));

#ifdef Q_OS_LINUX
    // Where OpenH264's plug-in is installed beside GStreamer's own, it decodes the video
    // and FFmpeg's libraries stay out of the process.
    const QStringList libraries = mappedLibraries();
    const auto plugins = std::find_if(libraries.begin(), libraries.end(), [](const QString& path) {
        return path.contains(QLatin1String("/gstreamer-1.0/libgst"));
    });
    if (plugins != libraries.end() &&
        QFileInfo::exists(QFileInfo(*plugins).absolutePath() + QStringLiteral("/libgstopenh264.so"))) {
        const auto mapped = [&libraries](const char* name) {
            return std::any_of(libraries.begin(), libraries.end(),
                               [name](const QString& path) { return path.contains(QLatin1String(name)); });
        };
        EXPECT_TRUE(mapped("libopenh264"));
        EXPECT_FALSE(mapped("libavcodec"));
    }
#endif
}

TEST(HomeVideoBackground, WithoutAnyAssetItIsThePageColourUnderTheVeil)
{
    AssetFolder assets;
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    background.resize(300, 200);
    EXPECT_FALSE(background.showsPoster());
    EXPECT_FALSE(background.showsAnimation());
    EXPECT_EQ(background.findChild<QMovie*>(), nullptr);
    EXPECT_EQ(middleOf(background), kVeiledPage);
    EXPECT_EQ(background.frame().size(), QSize(300, 200));
}

TEST(HomeVideoBackground, ThePlayerIsMadeOnlyOnceTheBackgroundHasBeenDrawn)
{
    AssetFolder assets({Assets::kHomePoster, Assets::kHomeAnimation});
    Scripted scripted;
    {
        // A background gone before it was ever drawn never loads the media framework.
        HomeVideoBackground unseen(nullptr, scripted.factory());
        unseen.resize(320, 240);
        QCoreApplication::processEvents();
        EXPECT_TRUE(unseen.showsPoster());
        EXPECT_TRUE(unseen.showsAnimation());
    }
    EXPECT_EQ(scripted.log->created, 0);

    HomeVideoBackground background(nullptr, scripted.factory());
    background.resize(320, 240);
    drawOnce(background);
    EXPECT_EQ(scripted.log->created, 1);
    drawOnce(background);
    background.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(scripted.log->created, 1);
}

TEST(HomeVideoBackground, LeavingWhileTheVideoOpensDisposesThePlayerOnce)
{
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "opens afterwards" : "fails afterwards");
        AssetFolder assets;
        Scripted scripted;
        auto background = std::make_unique<HomeVideoBackground>(nullptr, scripted.factory());
        drawOnce(*background);
        ASSERT_TRUE(scripted.player);
        background.reset();
        EXPECT_EQ(scripted.log->disposed, 1);

        scripted.player->answer(opens);
        QTest::qWait(50);
        EXPECT_EQ(scripted.log->created, 1);
        EXPECT_EQ(scripted.log->disposed, 1);
        if (scripted.player) {
            EXPECT_FALSE(scripted.player->m_playing);
        }
    }
}

TEST(HomeVideoBackground, APlayingVideoCoversTheLayersUntilItFails)
{
    AssetFolder assets({Assets::kHomePoster, Assets::kHomeAnimation});
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    background.resize(320, 240);
    drawOnce(background);
    ASSERT_TRUE(scripted.player);
    auto* animation = background.findChild<QMovie*>(QStringLiteral("home-video-animation"));
    ASSERT_NE(animation, nullptr);

    scripted.player->answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.player->m_playing; }, 5000));
    EXPECT_TRUE(scripted.player->m_looping);
    EXPECT_EQ(scripted.player->m_volume, 0.0);

    scripted.player->showFrame(Qt::red);
    EXPECT_TRUE(background.showsVideo());
    EXPECT_FALSE(background.showsAnimation());
    EXPECT_EQ(animation->state(), QMovie::Paused);
    const QColor veiledRed = middleOf(background);
    EXPECT_EQ(veiledRed.red(), 255);
    EXPECT_NEAR(veiledRed.green(), 26, 1);
    EXPECT_NEAR(veiledRed.blue(), 26, 1);

    // A failure while playing takes the video away and lets the animation run again.
    scripted.player->fail();
    QTest::qWait(20);
    EXPECT_EQ(scripted.log->disposed, 1);
    EXPECT_FALSE(background.showsVideo());
    EXPECT_TRUE(background.showsAnimation());
    EXPECT_EQ(animation->state(), QMovie::Running);
    EXPECT_NE(middleOf(background), veiledRed);
    // The failed player is released, not kept for the rest of the background's life.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scripted.player.isNull(); }, 1000));
}

TEST(HomeVideoBackground, PausedItDecodesAndComposesNothingAndGoesOnFromItsFrame)
{
    AssetFolder assets({Assets::kHomePoster, Assets::kHomeAnimation});
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    background.resize(320, 240);
    ASSERT_TRUE(drawnAndPlaying(background, scripted));
    scripted.player->showFrame(Qt::red);
    const QColor red = middleOf(background);
    int changes = 0;
    QObject::connect(&background, &HomeVideoBackground::frameChanged, [&] { ++changes; });

    background.setPaused(true);
    EXPECT_FALSE(scripted.player->m_playing);
    // A frame the decoder had ready as it paused waits unseen.
    scripted.player->showFrame(Qt::green);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(middleOf(background), red);

    background.setPaused(false);
    EXPECT_TRUE(scripted.player->m_playing);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(middleOf(background).green(), 255);

    // Paused before the video opened, it starts the video only once it is unpaused; the
    // animation meanwhile stands still.
    Scripted early;
    HomeVideoBackground waiting(nullptr, early.factory());
    drawOnce(waiting);
    ASSERT_TRUE(early.player);
    waiting.setPaused(true);
    auto* animation = waiting.findChild<QMovie*>(QStringLiteral("home-video-animation"));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->state(), QMovie::Paused);
    early.player->answer(true);
    QTest::qWait(20);
    EXPECT_FALSE(early.player->m_playing);
    waiting.setPaused(false);
    EXPECT_TRUE(early.player->m_playing);
    EXPECT_EQ(animation->state(), QMovie::Running);
}

TEST(HomeVideoBackground, OffThePageItKeepsItsPlayerPausedAndStartsTheVideoAgainOnReturn)
{
    AssetFolder assets({Assets::kHomePoster, Assets::kHomeAnimation});
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    background.resize(320, 240);
    background.show();
    ASSERT_TRUE(drawnAndPlaying(background, scripted));
    scripted.player->showFrame(Qt::red);
    ASSERT_TRUE(background.showsVideo());
    auto* animation = background.findChild<QMovie*>(QStringLiteral("home-video-animation"));
    ASSERT_NE(animation, nullptr);

    background.setOnPage(false);
    EXPECT_FALSE(background.isVisible());
    EXPECT_FALSE(scripted.player->m_playing);
    EXPECT_EQ(animation->state(), QMovie::Paused);
    EXPECT_FALSE(background.showsVideo());
    // A frame the decoder hands over while away is not shown on the return.
    scripted.player->showFrame(Qt::green);
    // The window is covered meanwhile: back on the page, nothing plays until it is seen.
    background.setPaused(true);

    background.setOnPage(true);
    EXPECT_TRUE(background.isVisible());
    EXPECT_EQ(scripted.player->m_rewinds, 1);
    EXPECT_FALSE(scripted.player->m_playing);
    background.setPaused(false);
    EXPECT_TRUE(scripted.player->m_playing);
    // Until the video's first frame after the return, the animation shows over the poster.
    EXPECT_FALSE(background.showsVideo());
    EXPECT_TRUE(background.showsAnimation());
    EXPECT_EQ(animation->state(), QMovie::Running);
    scripted.player->showFrame(Qt::blue);
    EXPECT_TRUE(background.showsVideo());
    EXPECT_EQ(middleOf(background).blue(), 255);
    EXPECT_EQ(middleOf(background).red(), middleOf(background).green());

    // One player the whole time, never disposed while the background lives.
    EXPECT_EQ(scripted.log->created, 1);
    EXPECT_EQ(scripted.log->disposed, 0);
}

TEST(HomeVideoBackground, TheVideoIsScaledToCoverAndCroppedToItsCentre)
{
    AssetFolder assets;
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    ASSERT_TRUE(drawnAndPlaying(background, scripted));
    // A 2:1 frame: red outer quarters, then black and white halves of the middle. A square
    // background shows only the middle half, scaled down or up: black left, white right.
    scripted.player->showFrame(QSize(200, 100), [](int x) -> QColor {
        if (x < 50 || x >= 150)
            return Qt::red;
        return x < 100 ? Qt::black : Qt::white;
    });
    const QColor veiledBlack(26, 26, 26);
    for (const int side : {50, 150}) {
        SCOPED_TRACE(side);
        background.resize(side, side);
        const QImage frame = background.frame();
        ASSERT_EQ(frame.size(), QSize(side, side));
        // Smooth scaling blends across the two middle columns, and may take a trace from
        // just outside the crop into the outermost column, so the probes start one in.
        const auto expectNear = [&frame](int x, int y, QColor expected) {
            const QColor actual = frame.pixelColor(x, y);
            EXPECT_NEAR(actual.red(), expected.red(), 2) << x << "," << y;
            EXPECT_NEAR(actual.green(), expected.green(), 2) << x << "," << y;
            EXPECT_NEAR(actual.blue(), expected.blue(), 2) << x << "," << y;
        };
        for (const int y : {0, side / 2, side - 1}) {
            for (const int x : {1, side / 2 - 2})
                expectNear(x, y, veiledBlack);
            for (const int x : {side / 2 + 1, side - 2})
                expectNear(x, y, Qt::white);
        }
    }
}

TEST(HomeVideoBackground, TheVideoPaintedOrReadInPartsGivesTheComposedFramesPixels)
{
    AssetFolder assets;
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    ASSERT_TRUE(drawnAndPlaying(background, scripted));
    background.resize(150, 100);
    // Columns of all kinds of colours, so that a pixel taken from a wrong place shows.
    const auto columns = [](int x) { return QColor::fromHsv((x * 37) % 360, 200, 80 + (x * 13) % 170); };
    const QRect part(30, 60, 70, 25);
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(format);
        scripted.player->showFrame(QSize(64, 48), columns);
        // Read in part first, while nothing has composed the frame yet.
        const QImage glassPart = background.framePart(part);
        // Painted onto an image of its own with an offset: the whole, then only a part.
        QImage painted(170, 130, format);
        painted.fill(Qt::magenta);
        background.render(&painted, QPoint(7, 5));
        QImage partly(170, 130, format);
        partly.fill(Qt::magenta);
        background.render(&partly, QPoint(7, 5), QRegion(part));

        const QImage frame = background.frame().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(frame.size(), QSize(150, 100));
        EXPECT_EQ(glassPart.convertToFormat(QImage::Format_RGB32), frame.copy(part));
        EXPECT_EQ(painted.copy(7, 5, 150, 100).convertToFormat(QImage::Format_RGB32), frame);
        EXPECT_EQ(painted.pixelColor(6, 5), QColor(Qt::magenta));
        EXPECT_EQ(painted.pixelColor(157, 104), QColor(Qt::magenta));
        // A part is drawn with its top-left corner at the offset.
        const QRect partOnImage(QPoint(7, 5), part.size());
        EXPECT_EQ(partly.copy(partOnImage).convertToFormat(QImage::Format_RGB32), frame.copy(part));
        EXPECT_EQ(partly.pixelColor(partOnImage.left() - 1, partOnImage.top()), QColor(Qt::magenta));
        EXPECT_EQ(partly.pixelColor(partOnImage.right() + 1, partOnImage.bottom()), QColor(Qt::magenta));
        EXPECT_EQ(partly.pixelColor(partOnImage.left(), partOnImage.bottom() + 1), QColor(Qt::magenta));
    }
}

// The window's backing store as it was last painted, in RGB32.
QImage backingStoreOf(QWidget& window)
{
    QPaintDevice* device = window.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        return {};
    return static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
}

// A window of this size filled by a background whose video the test plays.
struct WindowOverVideo {
    explicit WindowOverVideo(QSize size)
        : background(new HomeVideoBackground(&window, scripted.factory()))
    {
        window.resize(size);
        background->setGeometry(window.rect());
    }

    AssetFolder assets;
    Scripted scripted;
    QWidget window;
    HomeVideoBackground* background;
};

TEST(HomeVideoBackground, InTheWindowItLeavesWhatAVisibleGlassCoversUndrawn)
{
    WindowOverVideo scene({200, 150});
    QWidget& window = scene.window;
    HomeVideoBackground* background = scene.background;
    Scripted& scripted = scene.scripted;
    // The glass sits in a holder that cuts off its right part: that part it cannot paint.
    // It promises a cover and paints nothing, so that what the background left undrawn
    // shows.
    auto* holder = new QWidget(&window);
    holder->setGeometry(20, 90, 120, 50);
    auto* glass = new QWidget(holder);
    glass->setGeometry(10, 5, 160, 40);
    ASSERT_TRUE(drawnAndPlaying(*background, scripted));
    scripted.player->showFrame(Qt::blue);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    background->setCover(glass, QRect(0, 0, 160, 40));

    // Marks the window's pixels, has the background painted again with a new frame and
    // reads the pixels back.
    const auto repainted = [&] {
        QImage* store = static_cast<QImage*>(window.backingStore()->paintDevice());
        store->fill(Qt::magenta);
        scripted.player->showFrame(Qt::green);
        QTest::qWait(60);
        return backingStoreOf(window);
    };
    const QColor magenta(Qt::magenta);
    QImage shot = repainted();
    ASSERT_FALSE(shot.isNull());
    // Under the glass, up to where the holder cuts it off, the background drew nothing;
    // beside it and past the cut, the new frame.
    EXPECT_EQ(shot.pixelColor(31, 96), magenta);
    EXPECT_EQ(shot.pixelColor(139, 134), magenta);
    EXPECT_NE(shot.pixelColor(141, 110), magenta);
    EXPECT_NE(shot.pixelColor(29, 110), magenta);
    EXPECT_NE(shot.pixelColor(100, 94), magenta);
    EXPECT_EQ(shot.pixelColor(141, 110).green(), 255);

    // Hidden, the glass covers nothing; withdrawn likewise.
    glass->hide();
    shot = repainted();
    EXPECT_NE(shot.pixelColor(60, 110), magenta);
    glass->show();
    background->setCover(glass, {});
    shot = repainted();
    EXPECT_NE(shot.pixelColor(60, 110), magenta);

    // An image rendered from the background alone has every pixel, cover or not.
    background->setCover(glass, QRect(0, 0, 160, 40));
    QImage alone(200, 150, QImage::Format_RGB32);
    alone.fill(Qt::magenta);
    background->render(&alone);
    EXPECT_NE(alone.pixelColor(60, 110), magenta);
}

TEST(HomeVideoBackground, UnderTheDockTheWindowShowsWhatAFullDrawingShowsFrameAfterFrame)
{
    WindowOverVideo scene({300, 200});
    QWidget& window = scene.window;
    HomeVideoBackground* background = scene.background;
    Scripted& scripted = scene.scripted;
    auto* dock = new LiquidDockGlassSurface(QMargins(), 28, &window);
    dock->setGeometry(QRect(20, 110, 260, 70) + LiquidDockGlassSurface::shadowMargins());
    dock->setBackdrop(background);
    ASSERT_TRUE(drawnAndPlaying(*background, scripted));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Frames unlike each other everywhere, so that a pixel left from the one before, or
    // the glass's part taken from a wrong place, shows.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        scripted.player->showFrame(QSize(64, 48), [frame](int x) {
            return QColor::fromHsv((x * 37 + frame * 90) % 360, 200, 80 + (x * 13 + frame * 50) % 170);
        });
        QTest::qWait(60);
        const QImage shot = backingStoreOf(window);
        ASSERT_FALSE(shot.isNull());
        // Grabbed, the background is composed whole and the glass blurs that.
        const QImage full = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_TRUE(dock->hasBackdrop());
        EXPECT_EQ(shot.copy(window.rect()), full);
    }
}

TEST(HomeVideoBackground, LeavingAfterTheVideoPlaysDisposesThePlayerOnce)
{
    AssetFolder assets;
    Scripted scripted;
    {
        HomeVideoBackground background(nullptr, scripted.factory());
        ASSERT_TRUE(drawnAndPlaying(background, scripted));
        EXPECT_EQ(scripted.log->disposed, 0);
    }
    QTest::qWait(20);
    EXPECT_EQ(scripted.log->disposed, 1);
}

TEST(HomeVideoBackground, TheFrameIsComposedAgainOnlyWhenALayerChanges)
{
    AssetFolder assets({Assets::kHomePoster});
    Scripted scripted;
    HomeVideoBackground background(nullptr, scripted.factory());
    background.resize(320, 240);
    background.show();
    drawOnce(background);
    ASSERT_TRUE(scripted.player);
    int changes = 0;
    QObject::connect(&background, &HomeVideoBackground::frameChanged, [&] { ++changes; });

    const qint64 first = background.frame().cacheKey();
    background.grab();
    background.repaint();
    EXPECT_EQ(background.frame().cacheKey(), first);
    EXPECT_EQ(changes, 0);

    background.resize(300, 240);
    EXPECT_EQ(changes, 1);
    const QImage resized = background.frame();
    EXPECT_NE(resized.cacheKey(), first);
    EXPECT_EQ(resized.size(), QSize(300, 240));

    // Video frames before the video is ready change nothing on screen.
    scripted.player->showFrame(Qt::red);
    EXPECT_EQ(background.frame().cacheKey(), resized.cacheKey());
    scripted.player->answer(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted.player->m_playing; }, 5000));
    scripted.player->showFrame(Qt::green);
    const QImage playing = background.frame();
    EXPECT_NE(playing.cacheKey(), resized.cacheKey());
    EXPECT_EQ(background.frame().cacheKey(), playing.cacheKey());
    // The frame handed out earlier is not painted over.
    EXPECT_NE(resized.pixelColor(150, 120), playing.pixelColor(150, 120));
}

} // namespace

#include "home_video_background_test.moc"
