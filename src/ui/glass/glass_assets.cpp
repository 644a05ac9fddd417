/*
 * Loads the glass renderer once for the whole application: shared() makes one GlassAssetLoad,
 * request() starts a single detached run(), and run() starts a GlassHelper, then keeps its assets
 * or the error text and emits finished().
 */
#include "ui/glass/glass_assets.h"

#include "platform/assets.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "ui/glass/glass_helper.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

GlassAssetLoad*& sharedLoad()
{
    // The one shared instance; the destructor clears it, so shared() never returns a deleted
    // object.
    static GlassAssetLoad* load = nullptr;
    return load;
}

} // namespace

QCoro::Task<GlassAssets> loadGlassAssets()
{
    GlassHelper::Options options;
    options.program = GlassHelper::programBesideApplication();
    options.shaderFile = Assets::path(QLatin1String(kGlassShaderAsset));
    options.posterFile = Assets::path(QLatin1String(kHomePosterAsset));
    GlassAssets assets;
    assets.renderer = std::make_shared<GlassHelper>(std::move(options));
    // start() throws when the helper cannot draw, so no unstarted renderer is returned.
    co_await assets.renderer->start();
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
        // The helper goes with the application: post routines run at the start of the
        // application object's destruction.
        qAddPostRoutine([] { delete sharedLoad(); });
    }
    return sharedLoad();
}

void GlassAssetLoad::request()
{
    // Later requests are ignored, even after Failed: a failed load is not retried.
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
    // The object may be deleted while the helper starts; nothing is written then.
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
