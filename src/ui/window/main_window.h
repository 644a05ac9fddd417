#pragma once

// The one frameless window of the client. It paints its own background; the title
// bar, the pages and the dialog are drawn inside it. Its edges resize it, it keeps on the
// screen, and it tells when it can be seen and where it was last put.

#include "ui/theme.h"

#include <QRect>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class WindowExposure;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr,
                        std::chrono::milliseconds placementSettle = Theme::kWindow.placementSettle);

    // Size, minimum size, title, icon, background and place: the saved place when a screen
    // still shows it, else centred in the visible area of the screen under the pointer (the
    // primary screen when the pointer is on none); never larger than that area, nor above
    // its top, so the title bar is always in reach.
    void applyWindowOptions(std::optional<QRect> saved = std::nullopt);
    // Frameless and not maximisable; then shown and focused. Only Windows (with Qt 6.5 or
    // later) draws a shadow around the window; elsewhere the card's own shadow is all.
    void present();

    // While on, a close request (the close button, Alt+F4, the task bar) does not close
    // the window but calls onCloseRequested.
    void setCloseInterception(bool enabled) { m_interceptClose = enabled; }
    bool closeInterception() const { return m_interceptClose; }
    std::function<void()> onCloseRequested;

    // Whether anyone can see the window: shown, not minimised, not covered.
    bool exposed() const;
    // Hands over a place the user has just given the window at once, instead of after the
    // settling time.
    void flushPlacement();

signals:
    void exposedChanged(bool exposed);
    // The window was moved or resized and has stayed there a moment: where it is now.
    void placementChanged(const QRect& geometry);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

private:
    void placementMoved();

    bool m_interceptClose = false;
    WindowExposure* m_exposure;
    QTimer m_placementTimer;
#ifdef Q_OS_WIN
    // The frame styles are back and WM_NCCALCSIZE must hide the frame they bring.
    bool m_systemFrame = false;
#endif
};
