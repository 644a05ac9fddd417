#pragma once

// Small helpers of the widget tests: the fonts, waiting on the event loop, server records
// and a place for the pictures the tests draw.

#include "sample_nodes.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <functional>

namespace UiTest {

using TestSupport::node;
using TestSupport::vlessLink;

inline void registerFonts()
{
    Fonts::registerAll();
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// Saves a picture of the widget beside the test program's working folder, for a person to
// look at; the tests assert on probes only.
inline QImage grabAndSave(QWidget& widget, const QString& name)
{
    // Pending layouts and scroll bar ranges settle first.
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(QDir::current().filePath(name + QStringLiteral(".png")));
    return image;
}

} // namespace UiTest
