#pragma once

// The video player of the home background: open a video, set it looping and muted, play
// and pause it, dispose of it, and hand over every decoded frame. The background draws the frames
// itself, so the video is pixels it can blend and blur, never a native video window.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVideoFrame>
#include <chrono>

class QMediaPlayer;
class QVideoSink;

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the video; afterwards isInitialized() tells whether it can play.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    virtual QCoro::Task<> setLooping(bool looping) = 0;
    virtual QCoro::Task<> setVolume(qreal volume) = 0;
    virtual QCoro::Task<> play() = 0;
    // Holds the video at its frame, decoding nothing, until play() goes on from there.
    virtual QCoro::Task<> pause() = 0;
    // Goes back to the video's first frame; a playing video plays on from there.
    virtual QCoro::Task<> rewind() = 0;
    // Stops and releases the video. An initialisation still running ends, not initialised.
    virtual QCoro::Task<> dispose() = 0;

signals:
    void frameChanged(const QVideoFrame& frame);
    // Playing failed after the video had opened.
    void failed();
};

// The platform's media player, decoding into a video sink.
class MediaVideoPlayer : public VideoPlayer {
    Q_OBJECT
public:
    // An initialisation that has heard nothing from the platform after openTimeout fails.
    explicit MediaVideoPlayer(QString file, std::chrono::milliseconds openTimeout = std::chrono::seconds(15));
    ~MediaVideoPlayer() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_opening == Opening::Opened; }
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> setVolume(qreal volume) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> rewind() override;
    QCoro::Task<> dispose() override;

signals:
    // The pending initialisation has its answer.
    void settled();

private:
    enum class Opening { Idle, Pending, Opened, Failed };
    void settle(Opening result);

    QString m_file;
    std::chrono::milliseconds m_openTimeout;
    QMediaPlayer* m_player = nullptr;
    QVideoSink* m_sink = nullptr;
    Opening m_opening = Opening::Idle;
};
