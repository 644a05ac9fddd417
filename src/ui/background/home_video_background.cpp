#include "ui/background/home_video_background.h"

#include "ui/theme.h"

#include <QPainter>

HomeVideoBackground::HomeVideoBackground(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("full-window-home-video-background"));
}

HomeVideoBackground::~HomeVideoBackground() = default;

QImage HomeVideoBackground::frame() const
{
    QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(QColor::fromRgba(Theme::kPageBackground));
    return image;
}

void HomeVideoBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
}
