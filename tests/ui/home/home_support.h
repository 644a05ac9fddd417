#pragma once

// Shared pieces of the home screen tests.

#include "ui/fonts.h"
#include "ui/home/home_timings.h"
#include "ui/widgets/backdrop_source.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <chrono>

using namespace std::chrono_literals;

// Short animations, so a test waits milliseconds instead of seconds.
inline HomeTimings shortTimings()
{
    HomeTimings timings;
    timings.pillSwap = 20ms;
    timings.pulse = 40ms;
    timings.spinnerTurn = 50ms;
    timings.hourglassCycle = 80ms;
    timings.pingSymbolSwap = 10ms;
    timings.pingLabelSwap = 10ms;
    timings.pingHover = 10ms;
    return timings;
}

// A widget standing in for the home background: it paints a fixed picture and hands it
// out as its frame.
class PictureWidget : public BackdropSource {
public:
    explicit PictureWidget(QImage picture, QWidget* parent = nullptr)
        : BackdropSource(parent)
        , m_picture(std::move(picture))
    {
    }
    // Like the real background: in this widget's coordinates at the device pixel ratio.
    QImage frame() const override
    {
        QImage image =
            m_picture.scaled(size() * devicePixelRatioF(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(devicePixelRatioF());
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
};

inline void registerFonts()
{
    Fonts::registerAll();
}
