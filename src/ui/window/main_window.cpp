#include "ui/window/main_window.h"

#include "platform/assets.h"
#include "ui/theme.h"
#include "ui/window/window_exposure.h"
#include "ui/window/window_geometry.h"
#include "ui/window/window_resize_grips.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QScreen>

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <windows.h>
#endif

namespace {

// The screen that shows most of the rectangle, if any does.
QScreen* screenShowing(const QRect& rect)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry() & rect;
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

#ifdef Q_OS_WIN
// The frameless window gets back the frame styles that Windows draws its shadow for and
// snaps by, and its frame is extended by a pixel into the client area; WM_NCCALCSIZE (in
// nativeEvent) then gives the whole window to the client, so no frame shows.
void restoreSystemFrame(HWND window)
{
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, style | WS_THICKFRAME | WS_CAPTION | WS_MINIMIZEBOX);
    const MARGINS shadow{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(window, &shadow);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
#endif

} // namespace

MainWindow::MainWindow(QWidget* parent, std::chrono::milliseconds placementSettle)
    : QWidget(parent)
    , m_exposure(new WindowExposure(this))
{
    // The grips live as the window's children: nothing here needs them again.
    new WindowResizeGrips(this, Theme::kWindow.cardInset);
    setObjectName(QStringLiteral("mainWindow"));
    connect(m_exposure, &WindowExposure::exposedChanged, this, &MainWindow::exposedChanged);
    m_placementTimer.setSingleShot(true);
    m_placementTimer.setInterval(placementSettle);
    connect(&m_placementTimer, &QTimer::timeout, this, [this] { emit placementChanged(geometry()); });
}

bool MainWindow::exposed() const
{
    return m_exposure->exposed();
}

void MainWindow::applyWindowOptions(std::optional<QRect> saved)
{
    setWindowTitle(QStringLiteral("Zykvorn"));
    setWindowIcon(QIcon(Assets::path(QLatin1String(Assets::kWindowIcon))));

    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(Theme::kPageBackground));
    setPalette(background);
    setAutoFillBackground(true);

    QScreen* screen = saved ? screenShowing(*saved) : nullptr;
    QRect wanted = saved && screen ? *saved : QRect(QPoint(), Theme::kWindow.design);
    if (!screen) {
        screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            wanted.moveCenter(screen->availableGeometry().center());
    }
    if (!screen) {
        setMinimumSize(Theme::kWindow.minimum);
        resize(Theme::kWindow.design);
        return;
    }
    const QRect available = screen->availableGeometry();
    setMinimumSize(WindowGeometry::minimumOn(available, Theme::kWindow.minimum));
    setGeometry(WindowGeometry::fitted(wanted, available, Theme::kWindow.minimum));
}

void MainWindow::present()
{
    // No maximise button hint: the window cannot be maximised by the system. A frameless
    // window has no shadow from Qt or the X11 window manager; on Windows the frame styles
    // the system draws one for come back below.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    show();
#ifdef Q_OS_WIN
    // Set first: bringing the frame styles back asks for the frame's size at once, and the
    // answer must already be "none".
    m_systemFrame = true;
    restoreSystemFrame(reinterpret_cast<HWND>(winId()));
#endif
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    const auto* msg = static_cast<const MSG*>(message);
    // With the frame styles back, the whole window stays client area: no frame is drawn.
    if (m_systemFrame && msg->message == WM_NCCALCSIZE && msg->wParam == TRUE) {
        *result = 0;
        return true;
    }
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placementMoved();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placementMoved();
}

void MainWindow::placementMoved()
{
    // Only where the user can see and move it: a minimised window keeps its last place.
    if (isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_placementTimer.start();
}

void MainWindow::flushPlacement()
{
    if (!m_placementTimer.isActive())
        return;
    m_placementTimer.stop();
    emit placementChanged(geometry());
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
