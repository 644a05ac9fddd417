#include "asset_folder.h"
#include "platform/assets.h"
#include "platform/detached_task.h"
#include "ui/glass/glass_assets.h"
#include "ui/glass/glass_helper.h"
#include "ui/glass/render/glass_backdrop.h"
#include "ui/glass/liquid_glass_surface.h"
#include "ui/theme.h"

#include <QFile>
#include <QLabel>
#include <QOpenGLContext>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool openGLAvailable()
{
    QOpenGLContext context;
    return context.create();
}

bool waitUntilLoaded(GlassAssetLoad& load)
{
    return QTest::qWaitFor(
        [&] {
            return load.state() == GlassAssetLoad::State::Ready ||
                   load.state() == GlassAssetLoad::State::Failed;
        },
        30000);
}

// A capsule of the title bar on a flat grey parent, as the user would meet it.
struct PanelOnGrey {
    explicit PanelOnGrey(GlassAssetLoad* load, QSize size = {200, 40})
    {
        parent.resize(300, 100);
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(kGrey, kGrey, kGrey));
        parent.setPalette(palette);
        panel = new LiquidGlassSurface(QPoint(25, 16), QMargins(12, 0, 12, 0), Theme::kCapsuleRadius, &parent,
                                       load);
        panel->setGeometry(QRect(QPoint(20, 20), size));
        panel->contentLayout()->addStretch();
    }

    QImage grab() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor middle() { return grab().pixelColor(panel->geometry().center()); }

    static constexpr int kGrey = 128;
    QWidget parent;
    LiquidGlassSurface* panel;
};

// White at 46 % over the grey parent.
constexpr int kPlainOverGrey = 128 + int((255 - 128) * 0.46 + 0.5);

TEST(GlassBackdrop, CropsThePosterToTheWindowsAspectAroundItsCentre)
{
    struct Case {
        QSizeF poster;
        QRectF source;
    };
    const Case cases[] = {
        {{1920, 1080}, {252.414, 0, 1415.172, 1080}}, // wider: cut left and right
        {{1000, 1000}, {0, 118.421, 1000, 763.158}},  // taller: cut above and below
        {{580, 760}, {0, 158.684, 580, 442.632}},     // portrait
        {{1520, 1160}, {0, 0, 1520, 1160}},           // exactly 760 : 580
    };
    for (const Case& c : cases) {
        const QRectF source = glassBackdropSource(c.poster);
        EXPECT_NEAR(source.x(), c.source.x(), 0.01) << c.poster.width() << "x" << c.poster.height();
        EXPECT_NEAR(source.y(), c.source.y(), 0.01) << c.poster.width() << "x" << c.poster.height();
        EXPECT_NEAR(source.width(), c.source.width(), 0.01) << c.poster.width() << "x" << c.poster.height();
        EXPECT_NEAR(source.height(), c.source.height(), 0.01) << c.poster.width() << "x" << c.poster.height();
    }
}

TEST(GlassBackdrop, ShowsOnlyTheCroppedPartScaledTo760x580)
{
    // Red margins that the crop must cut away around a green middle a little larger than
    // the crop (252.4 to 1667.6 across, 118.4 to 881.6 down).
    struct Case {
        QSize poster;
        QRect kept;
    };
    const Case cases[] = {
        {{1920, 1080}, {250, 0, 1420, 1080}},
        {{1000, 1000}, {0, 116, 1000, 768}},
    };
    for (const Case& c : cases) {
        QImage poster(c.poster, QImage::Format_RGB32);
        poster.fill(Qt::red);
        QPainter(&poster).fillRect(c.kept, Qt::green);
        const QImage backdrop = glassBackdrop(poster);
        ASSERT_EQ(backdrop.size(), QSize(760, 580));
        for (const QPoint corner : {QPoint(0, 0), QPoint(759, 0), QPoint(0, 579), QPoint(759, 579)}) {
            const QColor colour = backdrop.pixelColor(corner);
            EXPECT_LT(colour.red(), 40) << corner.x() << "," << corner.y() << " of " << c.poster.width();
            EXPECT_GT(colour.green(), 200) << corner.x() << "," << corner.y() << " of " << c.poster.width();
        }
    }
}

TEST(LiquidGlassSurface, UnavailableAssetsLeaveThePlainLookAndStayFailed)
{
    struct Case {
        const char* name;
        const char* copied;
        QByteArray replacedShader;
        QByteArray replacedPoster;
        QString reason; // in the load's error text; empty where it depends on OpenGL
    };
    const Case cases[] = {
        {"shader missing", kHomePosterAsset, {}, {}, QStringLiteral("liquid_glass.frag")},
        {"poster missing", kGlassShaderAsset, {}, {}, QStringLiteral("zykvorn_home_poster.jpg")},
        {"poster undecodable",
         kGlassShaderAsset,
         {},
         "not a jpeg",
         QStringLiteral("zykvorn_home_poster.jpg")},
        {"shader does not compile", kHomePosterAsset, "void main() { gl_FragColor = nonsense; }", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetFolder assets({c.copied});
        if (!c.replacedShader.isEmpty())
            assets.write(QLatin1String(kGlassShaderAsset), c.replacedShader);
        if (!c.replacedPoster.isEmpty())
            assets.write(QLatin1String(kHomePosterAsset), c.replacedPoster);

        GlassAssetLoad load;
        PanelOnGrey view(&load);
        view.parent.show();
        ASSERT_TRUE(waitUntilLoaded(load));
        EXPECT_EQ(load.state(), GlassAssetLoad::State::Failed);
        EXPECT_EQ(load.assets(), nullptr);
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(load.errorString().contains(c.reason)) << load.errorString().toStdString();
        }
        EXPECT_FALSE(view.panel->showsShader());
        EXPECT_NEAR(view.middle().red(), kPlainOverGrey, 2);
        EXPECT_NEAR(view.middle().blue(), kPlainOverGrey, 2);
    }
}

TEST(LiquidGlassSurface, WithoutOpenGLThePanelIsPlainAndCastsItsShadow)
{
    if (openGLAvailable())
        GTEST_SKIP() << "this platform has OpenGL";
    GlassAssetLoad load;
    PanelOnGrey view(&load);
    view.parent.show();
    ASSERT_TRUE(waitUntilLoaded(load));
    EXPECT_EQ(load.state(), GlassAssetLoad::State::Failed);
    EXPECT_TRUE(load.errorString().contains(QStringLiteral("OpenGL"))) << load.errorString().toStdString();
    EXPECT_FALSE(view.panel->showsShader());

    const QImage image = view.grab();
    const QRect panel = view.panel->geometry();
    EXPECT_NEAR(image.pixelColor(panel.center()).green(), kPlainOverGrey, 2);
    // Darker just below the panel than far away from it; nothing of the shadow left of it
    // beyond its reach.
    EXPECT_LT(image.pixelColor(panel.center().x(), panel.bottom() + 3).green(), PanelOnGrey::kGrey - 4);
    EXPECT_EQ(image.pixelColor(panel.right() + 40, panel.center().y()).green(), PanelOnGrey::kGrey);
}

TEST(LiquidGlassSurface, TheLoadStartsOnceForAllPanelsAndAFailureIsKept)
{
    AssetFolder assets({kHomePosterAsset});
    GlassAssetLoad load;
    QSignalSpy finished(&load, &GlassAssetLoad::finished);
    EXPECT_EQ(load.state(), GlassAssetLoad::State::NotStarted);
    LiquidGlassSurface first(QPoint(25, 16), QMargins(), 20, nullptr, &load);
    LiquidGlassSurface second(QPoint(664, 16), QMargins(), 20, nullptr, &load);
    EXPECT_EQ(load.state(), GlassAssetLoad::State::Loading);
    ASSERT_TRUE(waitUntilLoaded(load));
    EXPECT_EQ(load.state(), GlassAssetLoad::State::Failed);

    // The shader appears afterwards: the load does not run again.
    assets.copy(QLatin1String(kGlassShaderAsset));
    load.request();
    LiquidGlassSurface third(QPoint(25, 16), QMargins(), 20, nullptr, &load);
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(load.state(), GlassAssetLoad::State::Failed);
    EXPECT_FALSE(third.showsShader());
}

TEST(LiquidGlassSurface, PanelsShareTheProcessWideLoad)
{
    LiquidGlassSurface first(QPoint(25, 16), QMargins(), 20);
    EXPECT_NE(GlassAssetLoad::shared()->state(), GlassAssetLoad::State::NotStarted);
    EXPECT_TRUE(waitUntilLoaded(*GlassAssetLoad::shared()));
}

// A helper that is not the one we know, or that dies while drawing, is not asked again:
// the panels keep their plain look.
TEST(GlassHelper, AHelperThatMisbehavesAfterItWasReadyIsGivenUp)
{
    struct Case {
        const char* name;
        QByteArray script;
    };
    const Case cases[] = {
        {"ends while drawing", "echo ready\nread request\nexit 3\n"},
        {"answers nonsense", "echo ready\nread request\necho hello\nsleep 30\n"},
        {"sends a huge image", "echo ready\nread request\necho 'image 99999 99999'\nsleep 30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("helper.sh"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + c.script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        GlassHelper::Options options;
        options.program = program;
        GlassHelper helper(options);
        bool started = false;
        startDetached([](GlassHelper& starting, bool& done) -> QCoro::Task<> {
            co_await starting.start();
            done = true;
        }(helper, started));
        ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 10000));

        EXPECT_TRUE(helper.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return helper.hasFailed(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !helper.isRunning(); }, 10000));
        // Nothing is started again, for this panel or another.
        EXPECT_TRUE(helper.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull());
        EXPECT_TRUE(helper.image(QSize(72, 40), QPointF(664, 16), 1.0).isNull());
        QTest::qWait(50);
        EXPECT_FALSE(helper.isRunning());
        EXPECT_EQ(helper.renderCount(), 0);
    }
}

// The OpenGL path; it runs where the platform has OpenGL (under Xvfb with Mesa).
class GlassWithOpenGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!openGLAvailable())
            GTEST_SKIP() << "no OpenGL on this platform";
    }
};

TEST_F(GlassWithOpenGL, DrawsTheShaderOnceForEachSizeAndOrigin)
{
    GlassAssetLoad load;
    PanelOnGrey view(&load);
    view.parent.show();
    ASSERT_TRUE(waitUntilLoaded(load));
    ASSERT_EQ(load.state(), GlassAssetLoad::State::Ready) << load.errorString().toStdString();
    GlassHelper& helper = *load.assets()->renderer;

    ASSERT_TRUE(QTest::qWaitFor([&] { return view.panel->showsShader(); }, 10000));
    const QColor middle = view.middle();
    EXPECT_GT(std::abs(middle.green() - kPlainOverGrey) + std::abs(middle.red() - kPlainOverGrey), 12)
        << "the glass looks like the plain panel";
    const int renders = helper.renderCount();
    EXPECT_GE(renders, 1);

    // Repaints and another panel of the same size at the same place use the same image.
    view.grab();
    view.panel->update();
    QTest::qWait(20);
    LiquidGlassSurface twin(QPoint(25, 16), QMargins(), Theme::kCapsuleRadius, nullptr, &load);
    twin.resize(200, 40);
    EXPECT_TRUE(twin.showsShader());
    EXPECT_EQ(helper.renderCount(), renders);

    // A new size is drawn once more.
    view.panel->resize(160, 40);
    view.grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.renderCount() == renders + 1; }, 10000));
    view.grab();
    QTest::qWait(20);
    EXPECT_EQ(helper.renderCount(), renders + 1);
    EXPECT_TRUE(view.panel->showsShader());
}

TEST_F(GlassWithOpenGL, TheHelperLeavesWhenQuietAndReturnsForANewPanel)
{
    GlassHelper::Options options;
    options.program = GlassHelper::programBesideApplication();
    options.shaderFile = Assets::path(QLatin1String(kGlassShaderAsset));
    options.posterFile = Assets::path(QLatin1String(kHomePosterAsset));
    options.idle = std::chrono::milliseconds(100);
    GlassHelper helper(options);
    bool started = false;
    startDetached([](GlassHelper& starting, bool& done) -> QCoro::Task<> {
        co_await starting.start();
        done = true;
    }(helper, started));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 10000));

    const auto drawn = [&helper](QSize size) {
        return QTest::qWaitFor([&] { return !helper.image(size, QPointF(25, 16), 1.0).isNull(); }, 10000);
    };
    ASSERT_TRUE(drawn(QSize(200, 40)));
    const QImage first = helper.image(QSize(200, 40), QPointF(25, 16), 1.0);
    EXPECT_EQ(first.size(), QSize(200, 40));
    // Quiet: the helper, and OpenGL with it, is gone; what it drew stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !helper.isRunning(); }, 5000));
    EXPECT_EQ(helper.image(QSize(200, 40), QPointF(25, 16), 1.0).cacheKey(), first.cacheKey());
    EXPECT_FALSE(helper.isRunning());

    // A panel it has not drawn brings it back, and at twice the pixels on a dense screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !helper.image(QSize(72, 40), QPointF(664, 16), 2.0).isNull(); },
                                10000));
    const QImage dense = helper.image(QSize(72, 40), QPointF(664, 16), 2.0);
    EXPECT_EQ(dense.size(), QSize(144, 80));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(helper.renderCount(), 2);
    EXPECT_FALSE(helper.hasFailed());
}

TEST_F(GlassWithOpenGL, AShaderThatDoesNotCompileLeavesThePlainLook)
{
    AssetFolder assets({kHomePosterAsset});
    assets.write(QLatin1String(kGlassShaderAsset), "void main() { gl_FragColor = nonsense; }");
    GlassAssetLoad load;
    PanelOnGrey view(&load);
    ASSERT_TRUE(waitUntilLoaded(load));
    EXPECT_EQ(load.state(), GlassAssetLoad::State::Failed);
    EXPECT_TRUE(load.errorString().contains(QStringLiteral("compile"))) << load.errorString().toStdString();
    EXPECT_NEAR(view.middle().red(), kPlainOverGrey, 2);
}

} // namespace
