#pragma once

// What every glass panel draws with: the glass helper program, ready with the compiled
// shader and the poster as the panels see it. It is started once, on the first request of
// any panel, and shared by all for the rest of the run; a load that fails stays failed.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class GlassHelper;

inline constexpr char kGlassShaderAsset[] = "shaders/liquid_glass.frag";
inline constexpr char kHomePosterAsset[] = "assets/zykvorn_home_poster.jpg";

struct GlassAssets {
    // The helper that has read the shader and the poster, made the backdrop and compiled
    // the shader in its own OpenGL context.
    std::shared_ptr<GlassHelper> renderer;
};

// Starts the helper and waits until it is ready; throws when it cannot draw (a missing or
// undecodable asset, no OpenGL, a shader that does not compile, no helper).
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
