#include "ui/glass/glass_images.h"

#include "platform/assets.h"
#include "platform/platform.h"
#include "ui/glass/render/glass_protocol.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace {

// Panels come in a handful of sizes; a window being resized must not grow this without end.
constexpr int kKeptImages = 32;
// The helper's reason is one line; a helper that says more is not ours.
constexpr qsizetype kLongestReason = 1000;

// The hash of each file's content, one after the other; empty, with the reason, when one
// cannot be read.
QByteArray contentHash(const QStringList& files, QString* failure)
{
    QByteArray hashes;
    for (const QString& path : files) {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            *failure = file.errorString() + QStringLiteral(": ") + path;
            return {};
        }
        hashes += hash.result();
    }
    return hashes;
}

} // namespace

GlassImages::Options GlassImages::defaults()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString helper = QStandardPaths::findExecutable(QLatin1String(GlassProtocol::kProgram), {folder});
    const QString cache = Platform::cacheFolder();
    return {helper.isEmpty() ? folder + u'/' + QLatin1String(GlassProtocol::kProgram) : helper,
            Assets::path(QLatin1String(Assets::kGlassShader)),
            Assets::path(QLatin1String(Assets::kHomePoster)),
            cache.isEmpty() ? QString() : Platform::joinPath({cache, QStringLiteral("glass")})};
}

GlassImages* GlassImages::shared()
{
    static GlassImages* images = nullptr;
    if (!images) {
        images = new GlassImages(defaults());
        // A helper still drawing goes with the application: post routines run at the start
        // of the application object's destruction.
        qAddPostRoutine([] { delete std::exchange(images, nullptr); });
    }
    return images;
}

GlassImages::GlassImages(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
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
    m_process.kill();
    m_process.waitForFinished(1000);
}

QImage GlassImages::image(QSize size, QPointF origin, qreal devicePixelRatio)
{
    const Key key{size, origin, devicePixelRatio};
    if (const auto found = m_images.constFind(key); found != m_images.cend())
        return *found;
    if (!GlassProtocol::drawable(size, devicePixelRatio) || m_waiting.contains(key) ||
        m_drawing.contains(key))
        return {};
    // Without the assets there is neither a name for a cached image nor anything to draw.
    if (m_options.cacheFolder.isEmpty())
        m_failure = QStringLiteral("this system has no cache folder for the glass");
    else if (m_assetsHash.isEmpty() && m_failure.isEmpty())
        m_assetsHash = contentHash({m_options.shaderFile, m_options.posterFile}, &m_failure);
    const QImage image = cached(key);
    if (image.isNull() && m_failure.isEmpty()) {
        // The panels that paint in this turn of the event loop are drawn by one helper.
        if (m_waiting.isEmpty())
            QMetaObject::invokeMethod(this, &GlassImages::runHelper, Qt::QueuedConnection);
        m_waiting.append(key);
        return {};
    }
    keep(key, image);
    return image;
}

void GlassImages::keep(const Key& key, const QImage& image)
{
    if (m_images.size() >= kKeptImages)
        m_images.clear();
    m_images.insert(key, image);
}

QStringList GlassImages::fields(const Key& key)
{
    return {QString::number(key.size.width()), QString::number(key.size.height()),
            QString::number(key.origin.x(), 'g', 12), QString::number(key.origin.y(), 'g', 12),
            QString::number(key.ratio, 'g', 12)};
}

QString GlassImages::cacheFile(const Key& key) const
{
    // The other uniforms are the theme's: another value there is another image.
    const QStringList drawing{QLatin1String(GlassProtocol::kDrawingVersion),
                              QString::number(Theme::kGlass.constant),
                              QString::number(Theme::kGlass.strength)};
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
    QImage image(GlassProtocol::pixelSize(key.size, key.ratio), QImage::Format_ARGB32_Premultiplied);
    // A file of any other length is not this image; nothing larger than the panel is read.
    if (image.isNull() || !file.open(QIODevice::ReadOnly) || file.size() != image.sizeInBytes() ||
        file.read(reinterpret_cast<char*>(image.bits()), image.sizeInBytes()) != image.sizeInBytes())
        return {};
    image.setDevicePixelRatio(key.ratio);
    return image;
}

void GlassImages::runHelper()
{
    // A helper at work starts the next run when it ends.
    if (!m_drawing.isEmpty() || m_waiting.isEmpty())
        return;
    m_drawing = std::exchange(m_waiting, {});
    if (!m_failure.isEmpty())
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
    const int run = ++m_helperRuns;
    QTimer::singleShot(m_options.timeout, this, [this, run] {
        if (run == m_helperRuns && m_process.state() != QProcess::NotRunning) {
            m_helperOutput = "the glass helper did not finish";
            m_process.kill();
        }
    });
    // A window program of its own: it opens no console on Windows.
    m_process.start(m_options.program, arguments);
}

void GlassImages::helperEnded(QString failure)
{
    for (const Key& key : std::exchange(m_drawing, {})) {
        const QImage image = cached(key);
        if (image.isNull() && failure.isEmpty())
            failure = QStringLiteral("the glass helper did not write every image");
        keep(key, image);
    }
    // Asking again could end the same way, and so on without end: the panels stay plain.
    if (m_failure.isEmpty())
        m_failure = failure;
    emit imageReady();
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &GlassImages::runHelper, Qt::QueuedConnection);
}
