#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
}

void MainWindow::applyWindowOptions()
{
    resize(kSize);
    setMinimumSize(kMinimumSize);
    setWindowTitle(QStringLiteral("Zykvorn"));

    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(background);
    setAutoFillBackground(true);

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), kSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::present()
{
    // No maximise button hint: the window cannot be maximised by the system. Qt draws
    // no shadow of its own; a frameless top-level keeps the shadow the platform gives.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_interceptClose) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (onCloseRequested)
        onCloseRequested();
}
