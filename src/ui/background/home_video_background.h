#pragma once

// The full-window background behind the home screen: the poster, the looping animation
// over it, the looping muted video over that once it plays, and a faint white veil. It
// composes the layers into one frame, which is also what the home dock blurs.

#include "ui/widgets/backdrop_source.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QVideoFrame>
#include <functional>
#include <memory>

class QMovie;
class QPainter;
class VideoPlayer;

class HomeVideoBackground : public BackdropSource {
    Q_OBJECT
public:
    // Makes the player of the video file; the platform's media player unless given.
    using PlayerFactory = std::function<std::unique_ptr<VideoPlayer>(const QString& file)>;

    explicit HomeVideoBackground(QWidget* parent = nullptr, PlayerFactory createPlayer = {});
    ~HomeVideoBackground() override;

    // The composed background as it is painted now, in this widget's coordinates (at
    // the device pixel ratio).
    QImage frame() const override;
    QImage framePart(const QRect& pixels) const override;

    // Which layers the frame holds now: the poster (else the plain page colour), the
    // animation, the video (which covers the two below).
    bool showsPoster() const { return m_posterSize.isValid(); }
    bool showsAnimation() const;
    bool showsVideo() const;

    // While no one can see the window, the video and the animation stop where they are:
    // nothing is decoded or composed. Unpaused, they go on from that frame.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

    // Whether the home screen is shown. While another page is, the background is hidden
    // and keeps only its open player, paused, and its animation's frame: opening the
    // video anew on each return would build the media pipeline again each time. Back on
    // the home screen the video starts again from its beginning, the animation showing
    // until the video's first frame is there.
    void setOnPage(bool onPage);
    bool onPage() const { return m_onPage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Controller;

    QMovie* animatedLocalFallback();
    // Makes the player and opens the video; the background shows it once it is open.
    void startVideo();
    // The steps that touch only the player, since the background may go meanwhile.
    static QCoro::Task<bool> openVideo(std::shared_ptr<Controller> controller);
    static QCoro::Task<bool> playVideo(std::shared_ptr<Controller> controller);
    void videoOpened(const std::shared_ptr<Controller>& controller, bool opened);
    void videoFailed(const std::shared_ptr<Controller>& controller);
    static QCoro::Task<> disposeController(std::shared_ptr<Controller> controller);
    void showVideoFrame(const QVideoFrame& frame);
    void dropVideo(const VideoPlayer* player);
    // A layer changed: the frame is composed again when it is next needed.
    void invalidate();
    void updateAnimationRunning();
    // The video and the animation start or stop after running() changed from wasRunning.
    void runningChanged(bool wasRunning);
    // Whether the video and the animation play: on the page and seen.
    bool running() const { return m_onPage && !m_paused; }
    const QImage& composed() const;
    // The frame's size in device pixels.
    QSize framePixels() const;
    // Whether the composed frame is the one composing would give now.
    bool composedIsCurrent() const;
    void setVideoFrame(const QVideoFrame& frame);
    // The newest video frame as an image of its own size, the veil in its colours.
    const QImage& videoImage() const;
    // Scales the video straight into the backing store the painter paints on, over the
    // region; false, with nothing drawn, where it cannot.
    bool paintVideoStraight(QPainter& painter, const QRegion& region) const;
    // Makes m_part the video's pixels in these device pixels of the frame shown now,
    // unless it holds them already; false where it cannot.
    bool preparePart(const QRect& pixels) const;
    // The poster scaled to cover a frame of this size; null when it cannot be decoded.
    const QImage& posterCover(QSize pixels) const;

    PlayerFactory m_createPlayer;
    QString m_posterFile;
    // Invalid once the poster turns out unreadable.
    mutable QSize m_posterSize;
    QMovie* m_animation = nullptr;
    QImage m_animationFrame;
    std::shared_ptr<Controller> m_controller;
    // The player is made once the background has first been drawn: making it loads the
    // media framework and its plug-ins, which would otherwise hold back the window's first
    // frame, while the poster and the animation show the same scene until the video plays.
    bool m_videoStarted = false;
    bool m_videoReady = false;
    bool m_paused = false;
    bool m_onPage = true;
    // The newest decoded frame, turned into an image only when it is drawn or read.
    QVideoFrame m_videoFrame;
    mutable QImage m_videoImage;
    // Counts the frames set, so that each is converted once; m_videoImage holds the one
    // numbered m_videoImageNumber.
    quint64 m_videoFrameNumber = 0;
    mutable quint64 m_videoImageNumber = 0;
    // The last part of the frame read by the glass: its pixels, which frame they are of
    // (0: none), at which size of the whole, and the last frame the glass read it for.
    // While the glass reads it with every frame, painting scales that part once for both.
    mutable QImage m_part;
    mutable QRect m_partPixels;
    mutable quint64 m_partNumber = 0;
    mutable QSize m_partWhole;
    mutable quint64 m_partRead = 0;
    mutable QImage m_posterCover;
    mutable QImage m_frame;
    mutable bool m_dirty = true;
};
