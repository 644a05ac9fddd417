#pragma once

// What every glass panel draws with: the compiled shader and the poster as the panels
// see it. Both are loaded once, on the first request of any panel, and shared by all for
// the rest of the run; a load that fails stays failed.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class GlassRenderer;

inline constexpr char kGlassShaderAsset[] = "shaders/liquid_glass.frag";
inline constexpr char kHomePosterAsset[] = "assets/zykvorn_home_poster.jpg";

// The part of a poster of this size that the panels see: the centred rectangle with the
// window's aspect ratio (760 : 580).
QRectF glassBackdropSource(const QSizeF& posterSize);

// The poster cropped to that rectangle and scaled to exactly 760 × 580.
QImage glassBackdrop(const QImage& poster);

struct GlassAssets {
    // The shader compiled in its own OpenGL context, with the backdrop uploaded.
    std::shared_ptr<GlassRenderer> renderer;
    QImage backdrop;
};

// Reads the shader and the poster, makes the backdrop and compiles the shader; throws
// when any of it fails (a missing or undecodable asset, no OpenGL, a shader that does
// not compile). It yields to the event loop between its steps.
QCoro::Task<GlassAssets> loadGlassAssets();

// One shared, lazily started load: the first request starts loadGlassAssets(), every
// later one only waits for it, and its result, success or failure, is kept.
class GlassAssetLoad : public QObject {
    Q_OBJECT
public:
    enum class State { NotStarted, Loading, Ready, Failed };

    explicit GlassAssetLoad(QObject* parent = nullptr);
    ~GlassAssetLoad() override;

    // The load the panels use; it lives until the application object goes.
    static GlassAssetLoad* shared();

    // Starts the load if nothing has started it yet; never starts it again.
    void request();

    State state() const { return m_state; }
    // The assets once the state is Ready, else null.
    const GlassAssets* assets() const { return m_state == State::Ready ? &m_assets : nullptr; }
    // Why the load failed, for tests; the panels report nothing.
    const QString& errorString() const { return m_error; }

signals:
    // The load has ended, Ready or Failed.
    void finished();

private:
    QCoro::Task<> run();

    State m_state = State::NotStarted;
    GlassAssets m_assets;
    QString m_error;
};
