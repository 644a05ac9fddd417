#include "ui/background/home_video_background.h"

#include "platform/assets.h"
#include "platform/detached_task.h"
#include "ui/background/cover_scale.h"
#include "ui/background/video_frame_image.h"
#include "ui/background/video_player.h"
#include "ui/layer_pieces.h"
#include "ui/paint.h"
#include "ui/theme.h"

#include <QBackingStore>
#include <QImageReader>
#include <QMovie>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace {

QColor veilColour()
{
    QColor veil(Qt::white);
    veil.setAlphaF(float(Theme::kHomeVeil));
    return veil;
}

// What the veil makes of each channel value, read off the painter itself, so that a
// video veiled in its conversion gives the pixels the veil painted over it would.
const ChannelTone& veilTone()
{
    static const ChannelTone tone = [] {
        QImage ramp(256, 1, QImage::Format_RGB32);
        for (int i = 0; i < 256; ++i)
            ramp.setPixel(i, 0, qRgb(i, i, i));
        QPainter painter(&ramp);
        painter.fillRect(ramp.rect(), veilColour());
        painter.end();
        ChannelTone values{};
        for (int i = 0; i < 256; ++i)
            values[std::size_t(i)] = uchar(qRed(ramp.pixel(i, 0)));
        return values;
    }();
    return tone;
}

} // namespace

// The video player of one background and whether it has been disposed of: that happens
// once, by whichever path gets there first, even after the background itself is gone.
struct HomeVideoBackground::Controller {
    explicit Controller(std::unique_ptr<VideoPlayer> created)
        : player(created.release())
    {
    }
    // The last task holding the player may be running inside one of its signals.
    ~Controller() { player->deleteLater(); }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    VideoPlayer* player;
    bool disposed = false;
};

HomeVideoBackground::HomeVideoBackground(QWidget* parent, PlayerFactory createPlayer)
    : BackdropSource(parent)
    , m_createPlayer(std::move(createPlayer))
{
    setObjectName(QStringLiteral("full-window-home-video-background"));
    // Every pixel comes from the composed frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!m_createPlayer)
        m_createPlayer = [](const QString& file) { return std::make_unique<MediaVideoPlayer>(file); };

    // A poster that cannot be read leaves the plain page colour. It is decoded when it is
    // first drawn, at the size it is drawn.
    m_posterFile = Assets::path(QLatin1String(Assets::kHomePoster));
    m_posterSize = QImageReader(m_posterFile).size();

    m_animation = animatedLocalFallback();
}

HomeVideoBackground::~HomeVideoBackground()
{
    if (std::shared_ptr<Controller> controller = std::exchange(m_controller, nullptr))
        startDetached(disposeController(std::move(controller)));
}

QMovie* HomeVideoBackground::animatedLocalFallback()
{
    auto* movie = new QMovie(Assets::path(QLatin1String(Assets::kHomeAnimation)), QByteArray(), this);
    movie->setObjectName(QStringLiteral("home-video-animation"));
    if (!movie->isValid()) {
        delete movie;
        return nullptr;
    }
    // The frame on screen stays until the next one has been decoded.
    connect(movie, &QMovie::frameChanged, this, [this, movie] {
        const QImage next = movie->currentImage();
        if (next.isNull())
            return;
        m_animationFrame = next;
        if (!showsVideo() && running())
            invalidate();
    });
    movie->start();
    return movie;
}

void HomeVideoBackground::startVideo()
{
    std::unique_ptr<VideoPlayer> created;
    try {
        created = m_createPlayer(Assets::path(QLatin1String(Assets::kHomeVideo)));
    } catch (...) {
    }
    // Without a player nothing is shown or logged: the poster and the animation stay.
    if (!created)
        return;
    auto controller = std::make_shared<Controller>(std::move(created));
    m_controller = controller;
    VideoPlayer* player = controller->player;
    connect(player, &VideoPlayer::frameChanged, this, &HomeVideoBackground::showVideoFrame);
    connect(player, &VideoPlayer::failed, this, [this, player] { dropVideo(player); });
    // A background gone meanwhile has disposed of the player itself.
    QCoro::connect(openVideo(controller), this,
                   [this, controller](bool opened) { videoOpened(controller, opened); });
}

QCoro::Task<bool> HomeVideoBackground::openVideo(std::shared_ptr<Controller> controller)
{
    VideoPlayer* player = controller->player;
    try {
        co_await player->initialize();
        if (!player->isInitialized())
            co_return false;
        co_await player->setLooping(true);
        co_await player->setVolume(0.0);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> HomeVideoBackground::playVideo(std::shared_ptr<Controller> controller)
{
    try {
        co_await controller->player->play();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void HomeVideoBackground::videoOpened(const std::shared_ptr<Controller>& controller, bool opened)
{
    if (!opened) {
        videoFailed(controller);
        return;
    }
    m_videoReady = true;
    updateAnimationRunning();
    invalidate();
    // A paused background starts the video once it is unpaused.
    if (running())
        QCoro::connect(playVideo(controller), this, [this, controller](bool played) {
            if (!played)
                videoFailed(controller);
        });
}

void HomeVideoBackground::videoFailed(const std::shared_ptr<Controller>& controller)
{
    // Nothing is shown or logged: the poster and the animation stay.
    if (m_controller == controller) {
        m_controller.reset();
        setVideoFrame(QVideoFrame());
        updateAnimationRunning();
        invalidate();
    }
    startDetached(disposeController(controller));
}

QCoro::Task<> HomeVideoBackground::disposeController(std::shared_ptr<Controller> controller)
{
    if (!controller || controller->disposed)
        co_return;
    controller->disposed = true;
    co_await controller->player->dispose();
}

void HomeVideoBackground::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    const bool wasRunning = running();
    m_paused = paused;
    runningChanged(wasRunning);
}

void HomeVideoBackground::setOnPage(bool onPage)
{
    if (onPage == m_onPage)
        return;
    const bool wasRunning = running();
    m_onPage = onPage;
    setVisible(onPage);
    if (!onPage) {
        // What is only drawn goes; it is made again at the next paint.
        setVideoFrame(QVideoFrame());
        m_videoImage = QImage();
        m_part = QImage();
        m_partNumber = 0;
        m_partPixels = QRect();
        m_frame = QImage();
        m_posterCover = QImage();
        m_dirty = true;
    } else if (m_videoReady && m_controller) {
        startDetached(m_controller->player->rewind());
    }
    runningChanged(wasRunning);
}

void HomeVideoBackground::runningChanged(bool wasRunning)
{
    const bool now = running();
    if (now == wasRunning)
        return;
    updateAnimationRunning();
    if (m_videoReady && m_controller) {
        VideoPlayer* player = m_controller->player;
        startDetached(now ? player->play() : player->pause());
    }
    // A frame that arrived meanwhile is shown now.
    if (now)
        invalidate();
}

void HomeVideoBackground::showVideoFrame(const QVideoFrame& frame)
{
    // Off the page, a frame decoded as the video paused or rewound is not kept: the
    // video shows again with the first frame it plays after the return.
    if (!frame.isValid() || !m_onPage)
        return;
    setVideoFrame(frame);
    // A last frame decoded as the video paused waits, unseen, for the unpause.
    if (m_paused)
        return;
    if (m_videoReady && m_controller) {
        updateAnimationRunning();
        invalidate();
    }
}

void HomeVideoBackground::dropVideo(const VideoPlayer* player)
{
    if (!m_controller || m_controller->player != player)
        return;
    std::shared_ptr<Controller> controller = std::exchange(m_controller, nullptr);
    setVideoFrame(QVideoFrame());
    updateAnimationRunning();
    invalidate();
    startDetached(disposeController(std::move(controller)));
}

bool HomeVideoBackground::showsVideo() const
{
    return m_videoReady && m_controller && m_videoFrame.isValid();
}

bool HomeVideoBackground::showsAnimation() const
{
    return !m_animationFrame.isNull() && !showsVideo();
}

void HomeVideoBackground::updateAnimationRunning()
{
    // Under a playing video the animation would only spend time decoding hidden frames.
    if (m_animation)
        m_animation->setPaused(!running() || showsVideo());
}

void HomeVideoBackground::invalidate()
{
    m_dirty = true;
    update();
    emit frameChanged();
}

QImage HomeVideoBackground::frame() const
{
    return composed();
}

const QImage& HomeVideoBackground::composed() const
{
    if (composedIsCurrent())
        return m_frame;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = framePixels();
    m_dirty = false;
    if (pixels.isEmpty()) {
        m_frame = QImage();
        return m_frame;
    }

    // Every pixel is drawn again, so the last frame's image is reused: twenty new
    // images of a window's size a second would each be allocated and touched afresh.
    // Whoever still holds the previous frame keeps it unchanged, as painting on a
    // shared image copies it first.
    QImage next = std::exchange(m_frame, QImage());
    if (next.size() != pixels || next.format() != QImage::Format_RGB32)
        next = QImage(pixels, QImage::Format_RGB32);
    next.setDevicePixelRatio(ratio);

    // The video covers all below it, so nothing else is drawn or kept meanwhile. It comes
    // with the veil already in its colours.
    QImage video;
    if (showsVideo()) {
        video = videoImage();
        if (!video.isNull())
            m_posterCover = QImage();
    }
    if (!video.isNull() && scaleOnto(video, Paint::coverSource(QSizeF(video.size()), QSizeF(size())), next)) {
        m_frame = next;
        return m_frame;
    }

    QPainter painter(&next);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area{QPointF(), QSizeF(size())};
    const QImage& poster = video.isNull() ? posterCover(pixels) : m_posterCover;
    // Band by band: the raster engine hands a draw of more than about a hundred rows to
    // its threads in pieces and waits for them, which costs more than the piece saves
    // on a busy machine. A band's pixels are the ones the whole draw would give it.
    constexpr int kBandRows = 64;
    for (int top = 0; top < pixels.height(); top += kBandRows) {
        painter.setClipRect(QRectF(0, top / ratio, area.width(), kBandRows / ratio));
        if (!video.isNull()) {
            painter.drawImage(area, video, Paint::coverSource(QSizeF(video.size()), area.size()));
            continue;
        }
        if (poster.isNull())
            painter.fillRect(area, QColor::fromRgba(Theme::kPageBackground));
        else
            painter.drawImage(area, poster);
        if (!m_animationFrame.isNull())
            painter.drawImage(area, m_animationFrame,
                              Paint::coverSource(QSizeF(m_animationFrame.size()), area.size()));
        painter.fillRect(area, veilColour());
    }
    painter.end();
    m_frame = next;
    return m_frame;
}

void HomeVideoBackground::setVideoFrame(const QVideoFrame& frame)
{
    m_videoFrame = frame;
    ++m_videoFrameNumber;
}

const QImage& HomeVideoBackground::videoImage() const
{
    // Converted once per decoded frame: the paint and the dock's glass both read it.
    if (m_videoImageNumber != m_videoFrameNumber) {
        m_videoImageNumber = m_videoFrameNumber;
        m_videoImage = m_videoFrame.isValid()
                           ? videoFrameImage(m_videoFrame, &veilTone(), std::move(m_videoImage))
                           : QImage();
    }
    return m_videoImage;
}

QSize HomeVideoBackground::framePixels() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

bool HomeVideoBackground::composedIsCurrent() const
{
    return !m_dirty && m_frame.size() == framePixels() && m_frame.devicePixelRatio() == devicePixelRatioF();
}

QImage HomeVideoBackground::framePart(const QRect& pixels) const
{
    // While the video plays and goes straight to the screen, only the part is scaled —
    // or has been already, as this frame was painted.
    if (showsVideo() && !composedIsCurrent()) {
        m_partRead = m_videoFrameNumber;
        if (preparePart(pixels))
            return m_part;
    }
    return BackdropSource::framePart(pixels);
}

bool HomeVideoBackground::preparePart(const QRect& pixels) const
{
    const QSize whole = framePixels();
    if (m_partNumber == m_videoFrameNumber && m_partPixels == pixels && m_partWhole == whole && !m_part.isNull())
        return true;
    m_partNumber = 0;
    const QImage& video = videoImage();
    // The glass asks for the same part with every frame and lets go of it before the
    // next: its pixels are written over rather than allocated anew each time.
    if (m_part.size() != pixels.size() || !m_part.isDetached())
        m_part = QImage(pixels.size(), QImage::Format_RGB32);
    if (video.isNull() || m_part.isNull() ||
        !scalePart(video, Paint::coverSource(QSizeF(video.size()), QSizeF(size())), whole, pixels, m_part.bits(),
                   m_part.bytesPerLine()))
        return false;
    m_partPixels = pixels;
    m_partWhole = whole;
    m_partNumber = m_videoFrameNumber;
    return true;
}

bool HomeVideoBackground::paintVideoStraight(QPainter& painter, const QRegion& region) const
{
    // Composing the frame and then copying it into the window's backing store cost a
    // copy of the whole card for every video frame; scaled straight into the backing
    // store, each pixel is written once. Only where that store is an image of its own
    // reached at whole pixels; elsewhere (a grab into a pixmap, a fractional scale) the
    // composed frame is drawn.
    if (!showsVideo())
        return false;
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format format = target->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
         format != QImage::Format_ARGB32) ||
        !target->isDetached())
        return false;
    const qreal ratio = devicePixelRatioF();
    const QTransform place = painter.deviceTransform();
    if (ratio != std::round(ratio) || place.type() > QTransform::TxScale || place.m11() != ratio ||
        place.m22() != ratio || place.dx() != std::round(place.dx()) || place.dy() != std::round(place.dy()))
        return false;
    const QImage& video = videoImage();
    if (video.isNull())
        return false;
    const QSize whole = framePixels();
    const QPoint shift(int(place.dx()), int(place.dy()));
    QRegion pixels;
    for (const QRect& logical : region) {
        const QRect part = LayerPieces::devicePixels(logical, ratio) & QRect(QPoint(), whole);
        if (part.isEmpty())
            continue;
        if (!target->rect().contains(part.translated(shift)))
            return false;
        pixels += part;
    }
    // In the window, what a glass covers with opaque pixels in this same pass is not
    // drawn; an image painted from this widget alone needs every pixel.
    QBackingStore* store = backingStore();
    if (store && store->paintDevice() == device) {
        const int scale = int(ratio);
        for (const QRect& hidden : covered())
            pixels -= QRect(hidden.topLeft() * scale, hidden.size() * scale);
    }
    // The composed frame and the poster under the video are not drawn while it plays:
    // they go, and are made again should anyone need them.
    m_frame = QImage();
    m_posterCover = QImage();
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    const auto at = [&](QPoint pixel) { return bits + (pixel.y() + shift.y()) * stride + (pixel.x() + shift.x()) * 4; };
    // The part the glass has lately read with every frame is scaled once for it and for
    // the window: what of it is painted here is copied from it.
    constexpr quint64 kFramesSinceRead = 2;
    if (!m_partPixels.isEmpty() && m_partRead + kFramesSinceRead >= m_videoFrameNumber &&
        QRect(QPoint(), whole).contains(m_partPixels) && pixels.intersects(m_partPixels) &&
        preparePart(m_partPixels)) {
        for (const QRect& shared : pixels & m_partPixels) {
            const QPoint from = shared.topLeft() - m_partPixels.topLeft();
            for (int y = 0; y < shared.height(); ++y)
                std::memcpy(at(shared.topLeft() + QPoint(0, y)), m_part.constScanLine(from.y() + y) + from.x() * 4,
                            std::size_t(shared.width()) * 4);
        }
        pixels -= m_partPixels;
    }
    const QRectF from = Paint::coverSource(QSizeF(video.size()), QSizeF(size()));
    for (const QRect& part : pixels)
        scalePart(video, from, whole, part, at(part.topLeft()), stride);
    return true;
}

const QImage& HomeVideoBackground::posterCover(QSize pixels) const
{
    if (!showsPoster() || m_posterCover.size() == pixels)
        return m_posterCover;
    // Only the part that shows is decoded, straight at the size it is drawn: the poster
    // is larger than the window, for dense screens.
    QImageReader reader(m_posterFile);
    reader.setClipRect(Paint::coverSource(QSizeF(m_posterSize), QSizeF(pixels)).toAlignedRect() &
                       QRect(QPoint(), m_posterSize));
    reader.setScaledSize(pixels);
    m_posterCover = reader.read();
    if (m_posterCover.isNull()) {
        m_posterSize = QSize();
    } else if (m_posterCover.size() != pixels) {
        m_posterCover = m_posterCover.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return m_posterCover;
}

void HomeVideoBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The frame is composed at the new size when it is next needed; a resize that ends
    // where the last frame was composed (a deferred first resize, say) changes nothing.
    if (m_frame.isNull() || m_frame.deviceIndependentSize() != QSizeF(size()))
        emit frameChanged();
}

void HomeVideoBackground::paintEvent(QPaintEvent* event)
{
    if (!m_videoStarted) {
        m_videoStarted = true;
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, &HomeVideoBackground::startVideo);
    }
    QPainter painter(this);
    if (paintVideoStraight(painter, event->region()))
        return;
    const QImage& image = composed();
    if (image.isNull())
        return;
    const QRect exposed = event->rect();
    const qreal ratio = image.devicePixelRatio();
    painter.drawImage(QRectF(exposed), image,
                      QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
}
