/*
 * Eight child widgets of the window, one per edge and corner, turn presses into resizes. A press
 * first asks the platform window for a system resize. Only when no handle exists or the system
 * refuses does the grip keep the press point and the window's geometry, and each later move sets
 * the geometry from WindowGeometry::resized. WindowResizeGrips creates the grips and watches the
 * window's events. It lays the strips out again on every resize and raises them whenever the
 * window gains a child.
 */
#include "ui/window/window_resize_grips.h"

#include "ui/window/window_geometry.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Exact edge sets pick the diagonal cursors. Any other set holding a left or right edge gets the
// horizontal cursor, and a lone top or bottom edge gets the vertical one.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

WindowResizeGrip::WindowResizeGrip(Qt::Edges edges, QWidget* window)
    : QWidget(window)
    , m_edges(edges)
{
    setObjectName(QStringLiteral("window-resize-grip"));
    setCursor(cursorFor(edges));
    setAttribute(Qt::WA_NoSystemBackground);
}

void WindowResizeGrip::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    QWidget* target = window();
    QWindow* handle = target->windowHandle();
    // When the system takes the resize, m_pressedAt stays empty, so mouseMoveEvent ignores the
    // moves that follow.
    if (handle && handle->startSystemResize(m_edges))
        return;
    // Global coordinates, because the window moves under the pointer while its left or top edge is
    // dragged.
    m_pressedAt = event->globalPosition().toPoint();
    m_startGeometry = target->geometry();
}

void WindowResizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt)
        return;
    QWidget* target = window();
    // Always computed from the start geometry and the total offset since the press, so clamping in
    // one move never accumulates. A press at (500, 300) followed by a move to (480, 300) gives a
    // delta of (-20, 0).
    target->setGeometry(WindowGeometry::resized(m_startGeometry, m_edges,
                                                event->globalPosition().toPoint() - *m_pressedAt,
                                                target->minimumSize(), target->maximumSize()));
}

void WindowResizeGrip::mouseReleaseEvent(QMouseEvent*)
{
    m_pressedAt.reset();
}

WindowResizeGrips::WindowResizeGrips(QWidget* window, int thickness)
    : QObject(window)
    , m_window(window)
    , m_thickness(thickness)
{
    for (const Qt::Edges edges :
         {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
          Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
          Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        m_grips.append(new WindowResizeGrip(edges, window));
    window->installEventFilter(this);
    place();
}

bool WindowResizeGrips::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            place();
        // Whatever the window gains later stays under the handles.
        else if (event->type() == QEvent::ChildAdded)
            for (WindowResizeGrip* grip : std::as_const(m_grips))
                grip->raise();
    }
    return QObject::eventFilter(watched, event);
}

void WindowResizeGrips::place()
{
    const int t = m_thickness;
    // The corners reach twice as far, so they are easy to catch: with the card inset by
    // the thickness and rounded as it is, that square still lies outside the card.
    const int c = 2 * m_thickness;
    const int w = m_window->width();
    const int h = m_window->height();
    for (WindowResizeGrip* grip : std::as_const(m_grips)) {
        QRect area;
        switch (grip->edges().toInt()) {
        case Qt::LeftEdge:
            // With t = 8 and c = 16, in a 400 by 300 window the left strip is (0, 16, 8, 268) and
            // the bottom-right corner is (384, 284, 16, 16).
            area = QRect(0, c, t, h - 2 * c);
            break;
        case Qt::RightEdge:
            area = QRect(w - t, c, t, h - 2 * c);
            break;
        case Qt::TopEdge:
            area = QRect(c, 0, w - 2 * c, t);
            break;
        case Qt::BottomEdge:
            area = QRect(c, h - t, w - 2 * c, t);
            break;
        // Only the four corners reach here; each is a c by c square at the window corner its edges
        // name.
        default: {
            const bool right = grip->edges() & Qt::RightEdge;
            const bool bottom = grip->edges() & Qt::BottomEdge;
            area = QRect(right ? w - c : 0, bottom ? h - c : 0, c, c);
            break;
        }
        }
        grip->setGeometry(area);
        grip->raise();
    }
}
