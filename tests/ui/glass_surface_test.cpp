#include "asset_folder.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "ui/glass/glass_images.h"
#include "ui/glass/liquid_glass_surface.h"
#include "ui/glass/render/glass_backdrop.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

bool openGLAvailable()
{
    QOpenGLContext context;
    return context.create();
}

// The images of one test, in a cache folder of their own, drawn by the real helper beside
// the test program unless another is given.
struct GlassStand {
    explicit GlassStand(const QString& program = {})
    {
        options = GlassImages::defaults();
        if (!program.isEmpty())
            options.program = program;
        options.cacheFolder = cache.filePath(QStringLiteral("glass"));
    }

    int cachedFiles() const { return int(QDir(options.cacheFolder).entryList(QDir::Files).size()); }

    QTemporaryDir cache;
    GlassImages::Options options;
};

// A stand-in for the helper: a shell script run with the helper's arguments, which notes
// each of its starts beside itself.
class ScriptedHelper {
public:
    explicit ScriptedHelper(const QByteArray& script)
    {
        QFile file(program());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho start >> \"$(dirname \"$0\")/starts\"\n" + script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString program() const { return m_folder.filePath(QStringLiteral("helper.sh")); }
    int starts() const
    {
        QFile file(m_folder.filePath(QStringLiteral("starts")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

private:
    QTemporaryDir m_folder;
};

// Each image as the helper's files hold them, every pixel opaque white.
constexpr char kDrawsWhite[] =
    "shift 2\n"
    "while [ $# -ge 6 ]; do\n"
    "  head -c $(( $1 * $5 * $2 * $5 * 4 )) /dev/zero | tr '\\0' '\\377' > \"$6\"\n"
    "  shift 6\n"
    "done\n";

// A capsule of the title bar on a flat grey parent, as the user would meet it.
struct PanelOnGrey {
    explicit PanelOnGrey(GlassImages* images, QSize size = {200, 40})
    {
        parent.resize(300, 100);
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(kGrey, kGrey, kGrey));
        parent.setPalette(palette);
        panel = new LiquidGlassSurface(QPoint(25, 16), QMargins(12, 0, 12, 0),
                                       Theme::kTitleBar.capsuleHeight / 2.0, &parent, images);
        panel->setGeometry(QRect(QPoint(20, 20), size));
        panel->contentLayout()->addStretch();
    }

    QImage grab() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor middle() { return grab().pixelColor(panel->geometry().center()); }

    static constexpr int kGrey = 128;
    QWidget parent;
    LiquidGlassSurface* panel;
};

constexpr QFile::Permissions kGroupAndOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// White at 46 % over the grey parent.
constexpr int kPlainOverGrey = 128 + int((255 - 128) * 0.46 + 0.5);

// A failure is final: another panel, or the same one at another size, starts nothing.
void expectNoMoreHelpers(PanelOnGrey& view, GlassImages& images, int runs)
{
    view.panel->resize(160, 40);
    view.grab();
    QTest::qWait(50);
    EXPECT_FALSE(view.panel->showsShader());
    EXPECT_TRUE(images.image(QSize(72, 40), QPointF(664, 16), 2.0).isNull());
    QTest::qWait(50);
    EXPECT_EQ(images.helperRuns(), runs);
}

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

TEST(GlassImages, AMissIsDrawnInOneHelperRunAndAWarmCacheStartsNoHelper)
{
    ScriptedHelper helper(kDrawsWhite);
    GlassStand stand(helper.program());
    {
        GlassImages images(stand.options);
        QSignalSpy ended(&images, &GlassImages::imageReady);
        // Both capsules paint in one turn of the event loop; a repaint asks again.
        EXPECT_TRUE(images.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull());
        EXPECT_TRUE(images.image(QSize(72, 40), QPointF(664, 16), 2.0).isNull());
        EXPECT_TRUE(images.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull());
        ASSERT_TRUE(ended.wait(10000));
        EXPECT_TRUE(images.failure().isEmpty()) << images.failure().toStdString();
        EXPECT_EQ(images.helperRuns(), 1);
        EXPECT_EQ(helper.starts(), 1);

        const QImage wide = images.image(QSize(200, 40), QPointF(25, 16), 1.0);
        EXPECT_EQ(wide.size(), QSize(200, 40));
        EXPECT_EQ(wide.pixel(100, 20), 0xFFFFFFFF);
        const QImage dense = images.image(QSize(72, 40), QPointF(664, 16), 2.0);
        EXPECT_EQ(dense.size(), QSize(144, 80));
        EXPECT_EQ(dense.devicePixelRatio(), 2.0);
        EXPECT_EQ(stand.cachedFiles(), 2);
        // The cache is the user's only, like the data folder.
        EXPECT_EQ(QFileInfo(stand.options.cacheFolder).permissions() & kGroupAndOthers, 0);
    }

    // The next start of the client finds both at once, and starts no helper.
    GlassImages next(stand.options);
    EXPECT_EQ(next.image(QSize(200, 40), QPointF(25, 16), 1.0).size(), QSize(200, 40));
    EXPECT_EQ(next.image(QSize(72, 40), QPointF(664, 16), 2.0).size(), QSize(144, 80));
    QTest::qWait(50);
    EXPECT_EQ(next.helperRuns(), 0);
    EXPECT_EQ(helper.starts(), 1);

    // A panel not drawn before: one more run, for that panel only.
    QSignalSpy ended(&next, &GlassImages::imageReady);
    EXPECT_TRUE(next.image(QSize(160, 40), QPointF(25, 16), 1.0).isNull());
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(next.image(QSize(160, 40), QPointF(25, 16), 1.0).size(), QSize(160, 40));
    EXPECT_EQ(helper.starts(), 2);
    EXPECT_EQ(stand.cachedFiles(), 3);
}

TEST(GlassImages, ANewShaderOrPosterIsDrawnAnew)
{
    for (const char* changed : {Assets::kGlassShader, Assets::kHomePoster}) {
        SCOPED_TRACE(changed);
        AssetFolder assets({Assets::kGlassShader, Assets::kHomePoster});
        ScriptedHelper helper(kDrawsWhite);
        GlassStand stand(helper.program());
        const auto drawn = [&stand] {
            GlassImages images(stand.options);
            QSignalSpy ended(&images, &GlassImages::imageReady);
            if (images.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull()) {
                EXPECT_TRUE(ended.wait(10000));
            }
            return !images.image(QSize(200, 40), QPointF(25, 16), 1.0).isNull();
        };
        ASSERT_TRUE(drawn());
        ASSERT_TRUE(drawn());
        EXPECT_EQ(helper.starts(), 1);

        QFile file(Assets::path(QLatin1String(changed)));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n");
        file.close();
        EXPECT_TRUE(drawn());
        EXPECT_EQ(helper.starts(), 2);
        EXPECT_EQ(stand.cachedFiles(), 2);
    }
}

TEST(GlassImages, AHelperThatFailsLeavesThePlainPanelsAndIsNotStartedAgain)
{
    struct Case {
        const char* name;
        QByteArray script; // empty: no helper at all
        int runs;
        QString reason;
    };
    const Case cases[] = {
        {"ends without drawing", "echo 'no OpenGL here'\nexit 3\n", 1, QStringLiteral("no OpenGL here")},
        {"says it drew what it did not", "exit 0\n", 1, QStringLiteral("did not write")},
        {"writes nonsense", "shift 2\nwhile [ $# -ge 6 ]; do echo hello > \"$6\"; shift 6; done\n", 1,
         QStringLiteral("did not write")},
        {"writes an oversized image",
         "shift 2\nwhile [ $# -ge 6 ]; do head -c $(( $1 * $2 * 16 )) /dev/zero > \"$6\"; shift 6; done\n", 1,
         QStringLiteral("did not write")},
        {"never finishes", "exec sleep 30\n", 1, QStringLiteral("did not finish")},
        {"is missing", {}, 0, QStringLiteral("no glass helper")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHelper helper(c.script);
        GlassStand stand(c.script.isEmpty() ? helper.program() + QStringLiteral(".missing")
                                            : helper.program());
        stand.options.timeout = 300ms;
        GlassImages images(stand.options);
        PanelOnGrey view(&images);
        view.parent.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !images.failure().isEmpty(); }, 10000));
        EXPECT_TRUE(images.failure().contains(c.reason)) << images.failure().toStdString();
        EXPECT_FALSE(view.panel->showsShader());
        EXPECT_NEAR(view.middle().red(), kPlainOverGrey, 2);
        expectNoMoreHelpers(view, images, c.runs);
        EXPECT_EQ(helper.starts(), c.runs);
    }
}

TEST(LiquidGlassSurface, UnavailableAssetsLeaveThePlainLookAndStayFailed)
{
    struct Case {
        const char* name;
        const char* copied;
        QByteArray replacedShader;
        QByteArray replacedPoster;
        int runs;       // of the helper: none where the client cannot even read the assets
        QString reason; // in the error text; empty where it depends on OpenGL
    };
    const Case cases[] = {
        {"shader missing", Assets::kHomePoster, {}, {}, 0, QStringLiteral("liquid_glass.frag")},
        {"poster missing", Assets::kGlassShader, {}, {}, 0, QStringLiteral("zykvorn_home_poster.jpg")},
        {"poster undecodable",
         Assets::kGlassShader,
         {},
         "not a jpeg",
         1,
         QStringLiteral("zykvorn_home_poster.jpg")},
        {"shader does not compile",
         Assets::kHomePoster,
         "void main() { gl_FragColor = nonsense; }",
         {},
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetFolder assets({c.copied});
        if (!c.replacedShader.isEmpty())
            assets.write(QLatin1String(Assets::kGlassShader), c.replacedShader);
        if (!c.replacedPoster.isEmpty())
            assets.write(QLatin1String(Assets::kHomePoster), c.replacedPoster);

        GlassStand stand;
        GlassImages images(stand.options);
        PanelOnGrey view(&images);
        view.parent.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !images.failure().isEmpty(); }, 30000));
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(images.failure().contains(c.reason)) << images.failure().toStdString();
        }
        EXPECT_FALSE(view.panel->showsShader());
        EXPECT_NEAR(view.middle().red(), kPlainOverGrey, 2);
        EXPECT_NEAR(view.middle().blue(), kPlainOverGrey, 2);
        expectNoMoreHelpers(view, images, c.runs);
        EXPECT_EQ(stand.cachedFiles(), 0);

        // The missing asset appears: the run keeps its failure.
        assets.copy(
            QLatin1String(c.copied == Assets::kHomePoster ? Assets::kGlassShader : Assets::kHomePoster));
        LiquidGlassSurface later(QPoint(25, 16), QMargins(), 20, nullptr, &images);
        later.resize(200, 40);
        EXPECT_FALSE(later.showsShader());
        QTest::qWait(50);
        EXPECT_EQ(images.helperRuns(), c.runs);
    }
}

TEST(LiquidGlassSurface, WithoutOpenGLThePanelIsPlainAndCastsItsShadow)
{
    if (openGLAvailable())
        GTEST_SKIP() << "this platform has OpenGL";
    GlassStand stand;
    GlassImages images(stand.options);
    PanelOnGrey view(&images);
    view.parent.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !images.failure().isEmpty(); }, 30000));
    EXPECT_TRUE(images.failure().contains(QStringLiteral("OpenGL"))) << images.failure().toStdString();
    EXPECT_FALSE(view.panel->showsShader());

    const QImage image = view.grab();
    const QRect panel = view.panel->geometry();
    EXPECT_NEAR(image.pixelColor(panel.center()).green(), kPlainOverGrey, 2);
    // Darker just below the panel than far away from it; nothing of the shadow left of it
    // beyond its reach.
    EXPECT_LT(image.pixelColor(panel.center().x(), panel.bottom() + 3).green(), PanelOnGrey::kGrey - 4);
    EXPECT_EQ(image.pixelColor(panel.right() + 40, panel.center().y()).green(), PanelOnGrey::kGrey);
}

TEST(LiquidGlassSurface, PanelsShareOneHelperRunInTheUsersCache)
{
    // The test program points the user's cache at a folder of its run.
    const QString folder = Platform::joinPath({Platform::cacheFolder(), QStringLiteral("glass")});
    ASSERT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    QWidget parent;
    parent.resize(760, 80);
    LiquidGlassSurface left(QPoint(25, 16), QMargins(), 20, &parent);
    LiquidGlassSurface right(QPoint(664, 16), QMargins(), 20, &parent);
    left.setGeometry(25, 16, 200, 40);
    right.setGeometry(664, 16, 72, 40);
    QSignalSpy ended(GlassImages::shared(), &GlassImages::imageReady);
    parent.show();
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_EQ(GlassImages::shared()->helperRuns(), 1);
    EXPECT_TRUE(QFileInfo(folder).isDir());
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

// The title bar's two capsules on one grey parent.
struct CapsulesOnGrey {
    explicit CapsulesOnGrey(GlassImages* images)
        : left(images, QSize(200, 40))
    {
        right = new LiquidGlassSurface(QPoint(664, 16), QMargins(), Theme::kTitleBar.capsuleHeight / 2.0,
                                       &left.parent, images);
        right->setGeometry(QRect(QPoint(230, 20), QSize(72, 40)));
        left.parent.resize(320, 100);
    }
    // Both are asked, as one paint of the window asks for both.
    bool glassy() const
    {
        const bool leftGlassy = left.panel->showsShader();
        return right->showsShader() && leftGlassy;
    }

    PanelOnGrey left;
    LiquidGlassSurface* right;
};

TEST_F(GlassWithOpenGL, TheCapsulesAreDrawnInOneRunAndAWarmStartDrawsNothing)
{
    GlassStand stand;
    GlassImages images(stand.options);
    CapsulesOnGrey view(&images);
    view.left.parent.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.glassy(); }, 30000)) << images.failure().toStdString();
    EXPECT_EQ(images.helperRuns(), 1);
    ASSERT_EQ(stand.cachedFiles(), 2);
    for (const QFileInfo& file : QDir(stand.options.cacheFolder).entryInfoList(QDir::Files))
        EXPECT_EQ(file.permissions() & kGroupAndOthers, 0) << file.fileName().toStdString();
    const QColor middle = view.left.middle();
    EXPECT_GT(std::abs(middle.green() - kPlainOverGrey) + std::abs(middle.red() - kPlainOverGrey), 12)
        << "the glass looks like the plain panel";

    // Repaints and another panel of the same size at the same place draw nothing.
    view.left.grab();
    LiquidGlassSurface twin(QPoint(25, 16), QMargins(), Theme::kTitleBar.capsuleHeight / 2.0, nullptr,
                            &images);
    twin.resize(200, 40);
    EXPECT_TRUE(twin.showsShader());
    QTest::qWait(50);
    EXPECT_EQ(images.helperRuns(), 1);

    // The next start of the client: the glass is there for the first paint, the same
    // pixels, and no helper runs.
    GlassImages next(stand.options);
    CapsulesOnGrey again(&next);
    EXPECT_TRUE(again.glassy());
    EXPECT_TRUE(again.left.grab() == view.left.grab());
    QTest::qWait(50);
    EXPECT_EQ(next.helperRuns(), 0);

    // A dense screen needs twice the pixels: one more run.
    QSignalSpy ended(&next, &GlassImages::imageReady);
    EXPECT_TRUE(next.image(QSize(72, 40), QPointF(664, 16), 2.0).isNull());
    ASSERT_TRUE(ended.wait(30000));
    const QImage dense = next.image(QSize(72, 40), QPointF(664, 16), 2.0);
    EXPECT_EQ(dense.size(), QSize(144, 80));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(next.helperRuns(), 1);
    EXPECT_TRUE(next.failure().isEmpty()) << next.failure().toStdString();
}

TEST_F(GlassWithOpenGL, AShaderThatDoesNotCompileLeavesThePlainLook)
{
    AssetFolder assets({Assets::kHomePoster});
    assets.write(QLatin1String(Assets::kGlassShader), "void main() { gl_FragColor = nonsense; }");
    GlassStand stand;
    GlassImages images(stand.options);
    PanelOnGrey view(&images);
    view.parent.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !images.failure().isEmpty(); }, 30000));
    EXPECT_TRUE(images.failure().contains(QStringLiteral("compile"))) << images.failure().toStdString();
    EXPECT_NEAR(view.middle().red(), kPlainOverGrey, 2);
    expectNoMoreHelpers(view, images, 1);
}

} // namespace
