#include "ui/glass/glass_helper.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "ui/glass/render/glass_protocol.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>

namespace {

// Panels come in a handful of sizes; a window being resized must not grow this without end.
constexpr int kKeptImages = 32;
// No panel is larger than a screen; a larger answer is not the helper's.
constexpr int kLargestSide = 16384;
// Starting takes the OpenGL driver's start and the shader's compilation.
constexpr std::chrono::seconds kStartTimeout{30};

} // namespace

QString GlassHelper::programBesideApplication()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString found =
        QStandardPaths::findExecutable(QLatin1String(GlassProtocol::kProgram), {folder});
    return found.isEmpty() ? folder + u'/' + QLatin1String(GlassProtocol::kProgram) : found;
}

GlassHelper::GlassHelper(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // Closing its input ends the helper, and the OpenGL driver with it.
        if (m_phase == Phase::Ready && m_sent.empty() && m_waiting.empty()) {
            m_phase = Phase::Closing;
            m_process.closeWriteChannel();
        }
    });
    m_process.setStandardErrorFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &GlassHelper::readOutput);
    connect(&m_process, &QProcess::finished, this, &GlassHelper::finished);
    // A helper that cannot be started never finishes: this is its answer.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_phase != Phase::Starting)
            return;
        m_phase = Phase::Stopped;
        m_error = m_process.errorString() + QStringLiteral(": ") + m_options.program;
        answer();
    });
}

GlassHelper::~GlassHelper()
{
    // The helper keeps nothing worth waiting for.
    disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QCoro::Task<> GlassHelper::start()
{
    if (m_phase == Phase::Stopped) {
        m_phase = Phase::Starting;
        m_answered = false;
        m_error.clear();
        m_buffer.clear();
        if (!QFileInfo(m_options.program).isExecutable()) {
            // Nothing to try: an installation without the helper keeps the plain panels.
            m_phase = Phase::Stopped;
            throw PlatformError(QStringLiteral("no glass helper: ") + m_options.program);
        }
        // A window program of its own: it opens no console on Windows.
        m_process.start(m_options.program, {m_options.shaderFile, m_options.posterFile});
    }
    if (m_phase == Phase::Starting) {
        const auto heard = co_await qCoro(this, &GlassHelper::answered, kStartTimeout);
        if (!heard.has_value() && m_phase == Phase::Starting) {
            m_error = QStringLiteral("the glass helper did not answer");
            m_phase = Phase::Stopped;
            m_process.kill();
        }
    }
    if (m_phase != Phase::Ready)
        throw PlatformError(m_error);
}

QImage GlassHelper::image(QSize size, QPointF origin, qreal devicePixelRatio)
{
    if (size.isEmpty() || devicePixelRatio <= 0)
        return {};
    const Key key{size, origin, devicePixelRatio};
    if (const auto found = m_images.constFind(key); found != m_images.cend())
        return *found;
    const auto asked = [&key](const std::deque<Key>& keys) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    if (m_failed || asked(m_sent) || asked(m_waiting))
        return {};
    if (m_phase == Phase::Ready) {
        send(key);
    } else {
        m_waiting.push_back(key);
        if (m_phase == Phase::Stopped)
            startDetached(restart());
    }
    return {};
}

QCoro::Task<> GlassHelper::restart()
{
    try {
        co_await start();
    } catch (...) {
        // It drew before and cannot now: the panels keep what they have, or their plain look.
        m_failed = true;
        m_waiting.clear();
    }
}

void GlassHelper::send(const Key& key)
{
    m_idle.stop();
    m_sent.push_back(key);
    const QByteArray line = QByteArray::number(key.size.width()) + ' ' + QByteArray::number(key.size.height()) +
                            ' ' + QByteArray::number(key.origin.x(), 'g', 12) + ' ' +
                            QByteArray::number(key.origin.y(), 'g', 12) + ' ' +
                            QByteArray::number(key.devicePixelRatio, 'g', 12) + '\n';
    m_process.write(line);
}

void GlassHelper::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    while (takeAnswer()) {
    }
}

bool GlassHelper::takeAnswer()
{
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0)
        return false;
    const QByteArrayView line(m_buffer.constData(), end);

    if (m_phase == Phase::Starting) {
        if (line == GlassProtocol::kReady)
            m_phase = Phase::Ready;
        else if (line.startsWith(GlassProtocol::kError))
            m_error = QString::fromUtf8(line.sliced(GlassProtocol::kError.size()));
        else
            m_error = QStringLiteral("the glass helper said something else");
        m_buffer.remove(0, end + 1);
        answer();
        if (m_phase == Phase::Ready) {
            for (const Key& key : std::exchange(m_waiting, {}))
                send(key);
            closeWhenQuiet();
        }
        return true;
    }

    bool widthRead = false;
    bool heightRead = false;
    int width = 0;
    int height = 0;
    if (line.startsWith(GlassProtocol::kImage)) {
        const QList<QByteArray> sides = line.sliced(GlassProtocol::kImage.size()).toByteArray().split(' ');
        if (sides.size() == 2) {
            width = sides[0].toInt(&widthRead);
            height = sides[1].toInt(&heightRead);
        }
    }
    if (!widthRead || !heightRead || width < 0 || height < 0 || width > kLargestSide || height > kLargestSide ||
        m_sent.empty()) {
        // Not the helper we know: nothing more is asked of it.
        m_failed = true;
        m_process.kill();
        return false;
    }
    const qsizetype bytes = qsizetype(width) * height * 4;
    if (m_buffer.size() - (end + 1) < bytes)
        return false;

    const Key key = m_sent.front();
    m_sent.pop_front();
    QImage image;
    if (width > 0 && height > 0) {
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        const char* rows = m_buffer.constData() + end + 1;
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), rows + qsizetype(y) * width * 4, std::size_t(width) * 4);
        image.setDevicePixelRatio(key.devicePixelRatio);
        ++m_renderCount;
    }
    if (m_images.size() >= kKeptImages)
        m_images.clear();
    // A null image is kept too: that panel cannot be drawn and stays plain.
    m_images.insert(key, image);
    m_buffer.remove(0, end + 1 + bytes);
    emit imageReady();
    closeWhenQuiet();
    return true;
}

void GlassHelper::finished()
{
    readOutput();
    const bool starting = m_phase == Phase::Starting;
    const bool closing = m_phase == Phase::Closing;
    m_phase = Phase::Stopped;
    m_buffer.clear();
    m_idle.stop();
    if (starting) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the glass helper ended before it was ready");
        answer();
    }
    if (!m_sent.empty()) {
        // It ended in the middle of drawing: asking again could end the same way.
        m_failed = true;
        m_sent.clear();
        m_waiting.clear();
        emit imageReady();
    }
    // Panels asked while it was closing: it comes back for them.
    if (closing && !m_waiting.empty())
        startDetached(restart());
}

void GlassHelper::answer()
{
    // Once per start: the waiting start resumes from the event loop, and a second signal
    // would find it gone. An error line and the helper's end both answer the same start.
    if (m_answered)
        return;
    m_answered = true;
    emit answered();
}

void GlassHelper::closeWhenQuiet()
{
    if (m_sent.empty() && m_waiting.empty())
        m_idle.start(m_options.idle);
}
