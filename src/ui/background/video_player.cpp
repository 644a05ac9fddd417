#include "ui/background/video_player.h"

#include <QAudioOutput>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

namespace {

// GStreamer picks the FFmpeg decoder for H.264 by default, which brings the whole FFmpeg
// family of libraries (filters, speech synthesis, encoders) into the process: about 30 MB
// resident to decode one small background loop. Cisco's OpenH264 decoder is a single small
// library and plays our Constrained Baseline video as well, so it is preferred where it is
// installed; elsewhere the choice stays GStreamer's. Ranks the user has set are left alone.
// GStreamer reads the variable once, when the first player initialises it.
void preferSmallDecoder()
{
#ifndef Q_OS_WIN
    if (!qEnvironmentVariableIsSet("GST_PLUGIN_FEATURE_RANK"))
        qputenv("GST_PLUGIN_FEATURE_RANK", "openh264dec:257"); // one above primary
#endif
}

} // namespace

MediaVideoPlayer::MediaVideoPlayer(QString file, std::chrono::milliseconds openTimeout)
    : m_file(std::move(file))
    , m_openTimeout(openTimeout)
{
}

MediaVideoPlayer::~MediaVideoPlayer() = default;

QCoro::Task<> MediaVideoPlayer::initialize()
{
    if (m_opening != Opening::Idle)
        co_return;
    // Without the file there is nothing for the platform to try.
    if (!QFileInfo(m_file).isFile()) {
        m_opening = Opening::Failed;
        co_return;
    }
    m_opening = Opening::Pending;
    preferSmallDecoder();
    m_player = new QMediaPlayer(this);
    if (!m_player->isAvailable()) {
        settle(Opening::Failed);
        co_return;
    }
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoPlayer::frameChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            settle(Opening::Opened);
            break;
        case QMediaPlayer::InvalidMedia:
            if (m_opening == Opening::Opened)
                emit failed();
            settle(Opening::Failed);
            break;
        default:
            break;
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        if (m_opening == Opening::Opened)
            emit failed();
        settle(Opening::Failed);
    });
    m_player->setSource(QUrl::fromLocalFile(m_file));
    if (m_opening == Opening::Pending)
        co_await qCoro(this, &MediaVideoPlayer::settled, m_openTimeout);
    // Silence from the platform counts as failure.
    if (m_opening == Opening::Pending)
        m_opening = Opening::Failed;
}

void MediaVideoPlayer::settle(Opening result)
{
    if (m_opening != Opening::Pending)
        return;
    m_opening = result;
    emit settled();
}

QCoro::Task<> MediaVideoPlayer::setLooping(bool looping)
{
    if (m_player)
        m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    co_return;
}

QCoro::Task<> MediaVideoPlayer::setVolume(qreal volume)
{
    // Without an audio output the player plays no sound at all, which is what muted means
    // here; an output exists only for an audible volume.
    if (!m_player)
        co_return;
    if (volume <= 0) {
        if (QAudioOutput* output = m_player->audioOutput()) {
            m_player->setAudioOutput(nullptr);
            output->deleteLater();
        }
        co_return;
    }
    QAudioOutput* output = m_player->audioOutput();
    if (!output) {
        output = new QAudioOutput(this);
        m_player->setAudioOutput(output);
    }
    output->setVolume(float(volume));
}

QCoro::Task<> MediaVideoPlayer::play()
{
    if (m_player)
        m_player->play();
    co_return;
}

QCoro::Task<> MediaVideoPlayer::pause()
{
    if (m_player)
        m_player->pause();
    co_return;
}

QCoro::Task<> MediaVideoPlayer::rewind()
{
    if (m_player)
        m_player->setPosition(0);
    co_return;
}

QCoro::Task<> MediaVideoPlayer::dispose()
{
    settle(Opening::Failed);
    if (m_player) {
        // This may run inside one of the player's own signals: it goes once that returns.
        disconnect(m_player, nullptr, this, nullptr);
        disconnect(m_sink, nullptr, this, nullptr);
        m_player->stop();
        m_player->deleteLater();
        m_sink->deleteLater();
        m_player = nullptr;
        m_sink = nullptr;
    }
    co_return;
}
