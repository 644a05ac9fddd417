#pragma once

// Small helpers of the widget tests: the fonts, waiting on the event loop, server records
// and a place for the pictures the tests draw.

#include "model/vless_profile.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <functional>

namespace UiTest {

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

// A usable REALITY server over TCP.
inline VlessProfile node(int n, const QString& group = {})
{
    return VlessProfile{.name = QStringLiteral("Узел %1").arg(n),
                        .server = QStringLiteral("node%1.example").arg(n),
                        .port = 443,
                        .uuid = QStringLiteral("id-%1").arg(n),
                        .network = QStringLiteral("tcp"),
                        .publicKey = QStringLiteral("Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ"),
                        .shortId = QStringLiteral("ab"),
                        .subscriptionGroupId = group};
}

inline QString vlessLink(int n)
{
    return QStringLiteral("vless://id-%1@node%1.example:443?type=tcp&security=reality&"
                          "pbk=Zx8Wq3n0Rk5mY2bT7vL1cH6gJ4sD9fA0pE3uI8oK2wQ&sid=ab#n%1")
        .arg(n);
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
