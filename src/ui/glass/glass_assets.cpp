#include "ui/glass/glass_assets.h"

#include "platform/assets.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "ui/glass/glass_renderer.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <chrono>

namespace {

QByteArray readAsset(const QString& key)
{
    QByteArray bytes;
    QString error;
    if (!Assets::read(key, &bytes, &error))
        throw PlatformError(error);
    return bytes;
}

QImage decodeFirstFrame(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        throw PlatformError(reader.errorString() + QStringLiteral(": ") + QLatin1String(kHomePosterAsset));
    return image;
}

// Lets the window paint between the steps of the load.
QCoro::Task<> yieldToEventLoop()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

GlassAssetLoad*& sharedLoad()
{
    static GlassAssetLoad* load = nullptr;
    return load;
}

} // namespace

QRectF glassBackdropSource(const QSizeF& posterSize)
{
    return Paint::coverSource(posterSize, QSizeF(Theme::kDesignWindow));
}

QImage glassBackdrop(const QImage& poster)
{
    QImage backdrop(Theme::kDesignWindow, QImage::Format_RGB32);
    backdrop.fill(QColor::fromRgba(Theme::kPageBackground));
    QPainter painter(&backdrop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), QSizeF(Theme::kDesignWindow)), poster,
                      glassBackdropSource(QSizeF(poster.size())));
    return backdrop;
}

QCoro::Task<GlassAssets> loadGlassAssets()
{
    co_await yieldToEventLoop();
    const QByteArray shader = readAsset(QLatin1String(kGlassShaderAsset));

    co_await yieldToEventLoop();
    GlassAssets assets;
    assets.backdrop = glassBackdrop(decodeFirstFrame(readAsset(QLatin1String(kHomePosterAsset))));

    co_await yieldToEventLoop();
    QString error;
    assets.renderer = GlassRenderer::create(shader, assets.backdrop, &error);
    if (!assets.renderer)
        throw PlatformError(error);
    co_return assets;
}

GlassAssetLoad::GlassAssetLoad(QObject* parent)
    : QObject(parent)
{
}

GlassAssetLoad::~GlassAssetLoad()
{
    if (sharedLoad() == this)
        sharedLoad() = nullptr;
}

GlassAssetLoad* GlassAssetLoad::shared()
{
    if (!sharedLoad()) {
        sharedLoad() = new GlassAssetLoad;
        // The OpenGL context must go while the platform is still there: post routines run
        // at the start of the application object's destruction.
        qAddPostRoutine([] { delete sharedLoad(); });
    }
    return sharedLoad();
}

void GlassAssetLoad::request()
{
    if (m_state != State::NotStarted)
        return;
    m_state = State::Loading;
    startDetached(run());
}

QCoro::Task<> GlassAssetLoad::run()
{
    QPointer<GlassAssetLoad> self(this);
    std::optional<GlassAssets> assets;
    QString error;
    try {
        assets = co_await loadGlassAssets();
    } catch (const std::exception& failure) {
        error = errorText(failure);
    }
    if (!self)
        co_return;
    if (assets) {
        m_assets = std::move(*assets);
        m_state = State::Ready;
    } else {
        m_error = error;
        m_state = State::Failed;
    }
    emit finished();
}
