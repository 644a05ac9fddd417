#include "ui/glass/glass_images.h"

#include "platform/assets.h"
#include "platform/platform.h"
#include "ui/glass/glass_assets.h"
#include "ui/glass/render/glass_protocol.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Panels come in a handful of sizes; a window being resized must not grow this without end.
constexpr int kKeptImages = 32;
// The helper's reason is one line; a helper that says more is not ours.
constexpr qsizetype kLongestReason = 1000;

GlassImages*& sharedImages()
{
    static GlassImages* images = nullptr;
    return images;
}

} // namespace

GlassImages::Options GlassImages::defaults()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString helper = QStandardPaths::findExecutable(QLatin1String(GlassProtocol::kProgram), {folder});
    const QString cache = Platform::cacheFolder();
    Options options;
    options.program = helper.isEmpty() ? folder + u'/' + QLatin1String(GlassProtocol::kProgram) : helper;
    options.shaderFile = Assets::path(QLatin1String(kGlassShaderAsset));
    options.posterFile = Assets::path(QLatin1String(kHomePosterAsset));
    options.cacheFolder = cache.isEmpty() ? QString() : Platform::joinPath({cache, QStringLiteral("glass")});
    return options;
}

GlassImages* GlassImages::shared()
{
    if (!sharedImages()) {
        sharedImages() = new GlassImages(defaults());
        // A helper still drawing goes with the application: post routines run at the start
        // of the application object's destruction.
        qAddPostRoutine([] { delete std::exchange(sharedImages(), nullptr); });
    }
    return sharedImages();
}

GlassImages::GlassImages(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        m_helperOutput = "the glass helper did not finish";
        m_process.kill();
    });
    m_process.setStandardErrorFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray output = m_process.readAllStandardOutput();
        m_helperOutput +=
            output.first(std::clamp(kLongestReason - m_helperOutput.size(), qsizetype(0), output.size()));
    });
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        const QString said = QString::fromUtf8(m_helperOutput).trimmed();
        if (status == QProcess::NormalExit && code == 0)
            helperEnded({});
        else if (!said.isEmpty())
            helperEnded(said);
        else
            helperEnded(QStringLiteral("the glass helper ended with code %1").arg(code));
    });
    // A helper that cannot be started never finishes: this is its end.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            helperEnded(m_process.errorString() + QStringLiteral(": ") + m_options.program);
    });
}

GlassImages::~GlassImages()
{
    // What the helper is drawing now is not waited for.
    disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QImage GlassImages::image(QSize size, QPointF origin, qreal devicePixelRatio)
{
    const Key key{size, origin, devicePixelRatio};
    if (const auto found = m_images.constFind(key); found != m_images.cend())
        return *found;
    const QSize pixels = GlassProtocol::pixelSize(size, devicePixelRatio);
    if (m_waiting.contains(key) || m_drawing.contains(key) || size.isEmpty() ||
        !(devicePixelRatio > 0 && devicePixelRatio <= GlassProtocol::kLargestPixelRatio) ||
        pixels.isEmpty() || pixels.width() > GlassProtocol::kLargestSide ||
        pixels.height() > GlassProtocol::kLargestSide)
        return {};
    if (m_assetsHash.isEmpty() && !hasFailed())
        hashAssets();
    const QImage image = cached(key);
    if (!image.isNull() || hasFailed()) {
        keep(key, image);
        return image;
    }
    // The panels that paint in this turn of the event loop are drawn by one helper.
    if (m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &GlassImages::runHelper, Qt::QueuedConnection);
    m_waiting.append(key);
    return {};
}

QStringList GlassImages::fields(const Key& key)
{
    return {QString::number(key.size.width()), QString::number(key.size.height()),
            QString::number(key.origin.x(), 'g', 12), QString::number(key.origin.y(), 'g', 12),
            QString::number(key.devicePixelRatio, 'g', 12)};
}

void GlassImages::hashAssets()
{
    // Without the assets there is neither a name for a cached image nor anything to draw.
    if (m_options.cacheFolder.isEmpty()) {
        m_error = QStringLiteral("this system has no cache folder for the glass");
        return;
    }
    QByteArray hashes;
    for (const QString& path : {m_options.shaderFile, m_options.posterFile}) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            m_error = file.errorString() + QStringLiteral(": ") + path;
            return;
        }
        hashes += hash.result();
    }
    m_assetsHash = hashes;
}

QString GlassImages::cacheFile(const Key& key) const
{
    // The uniforms other than the panel's own are the theme's: a change there is a new image.
    const QStringList drawing{QLatin1String(GlassProtocol::kDrawingVersion),
                              QString::number(Theme::kGlassConstant), QString::number(Theme::kGlassStrength)};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(m_assetsHash);
    hash.addData((drawing + fields(key)).join(u' ').toUtf8());
    return Platform::joinPath({m_options.cacheFolder, QString::fromLatin1(hash.result().toHex()) + ".argb"});
}

QImage GlassImages::cached(const Key& key) const
{
    if (m_assetsHash.isEmpty())
        return {};
    QFile file(cacheFile(key));
    const QSize pixels = GlassProtocol::pixelSize(key.size, key.devicePixelRatio);
    // A file of any other length is not this image; nothing larger than the panel is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(pixels.width()) * pixels.height() * 4)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.sizeInBytes() != file.size() ||
        file.read(reinterpret_cast<char*>(image.bits()), image.sizeInBytes()) != image.sizeInBytes())
        return {};
    image.setDevicePixelRatio(key.devicePixelRatio);
    return image;
}

void GlassImages::keep(const Key& key, const QImage& image)
{
    if (m_images.size() >= kKeptImages)
        m_images.clear();
    m_images.insert(key, image);
}

void GlassImages::runHelper()
{
    // A helper at work starts the next run when it ends.
    if (!m_drawing.isEmpty() || m_waiting.isEmpty())
        return;
    m_drawing = std::exchange(m_waiting, {});
    if (hasFailed())
        return helperEnded({});
    // Nothing to try: an installation without the helper keeps the plain panels.
    if (!QFileInfo(m_options.program).isExecutable())
        return helperEnded(QStringLiteral("no glass helper: ") + m_options.program);
    if (!Platform::makePrivateFolder(m_options.cacheFolder))
        return helperEnded(QStringLiteral("no cache folder for the glass: ") + m_options.cacheFolder);
    QStringList arguments{m_options.shaderFile, m_options.posterFile};
    for (const Key& key : std::as_const(m_drawing))
        arguments << fields(key) << cacheFile(key);
    m_helperOutput.clear();
    ++m_helperRuns;
    m_timeout.start(m_options.timeout);
    // A window program of its own: it opens no console on Windows.
    m_process.start(m_options.program, arguments);
}

void GlassImages::helperEnded(const QString& failure)
{
    m_timeout.stop();
    bool drawn = true;
    for (const Key& key : std::exchange(m_drawing, {})) {
        const QImage image = cached(key);
        drawn = drawn && !image.isNull();
        keep(key, image);
    }
    // Asking again could end the same way, and so on without end: the panels stay plain.
    if (m_error.isEmpty())
        m_error = !failure.isEmpty() ? failure
                  : drawn            ? QString()
                                     : QStringLiteral("the glass helper did not write every image");
    emit imageReady();
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &GlassImages::runHelper, Qt::QueuedConnection);
}
