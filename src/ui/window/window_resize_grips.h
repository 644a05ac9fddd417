#pragma once

// The frameless window's edges and corners as handles that resize it. A press hands the
// resize to the system, which draws and snaps it as for any window; where the platform
// has no system resize, the handle follows the pointer itself. The handles are thin strips
// over the page frame around the card, where nothing else takes the pointer.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <optional>

class WindowResizeGrip : public QWidget {
    Q_OBJECT
public:
    WindowResizeGrip(Qt::Edges edges, QWidget* window);

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Edges m_edges;
    // While the handle itself resizes: where the press was and the window then.
    std::optional<QPoint> m_pressedAt;
    QRect m_startGeometry;
};

class WindowResizeGrips : public QObject {
    Q_OBJECT
public:
    // thickness: how far into the window the edges take the pointer. The window owns the
    // grips and their handles.
    WindowResizeGrips(QWidget* window, int thickness);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_window;
    int m_thickness;
    QList<WindowResizeGrip*> m_grips;
};
