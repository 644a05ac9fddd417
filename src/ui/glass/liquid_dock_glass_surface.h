#pragma once

// The frosted-glass panel of the home dock, drawn without a shader: a light blur of the
// background under the panel, a faintly tinted white gradient, a highlight along the top
// edge, a thin white border and a soft shadow below. The widget is larger than the panel
// by shadowMargins(); the content row lies inside the panel.

#include <QHBoxLayout>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

class BackdropSource;

class LiquidDockGlassSurface : public QWidget {
    Q_OBJECT
public:
    LiquidDockGlassSurface(QMargins padding, qreal radius, QWidget* parent = nullptr);
    ~LiquidDockGlassSurface() override;

    // The row the caller puts the panel's content in.
    QHBoxLayout* contentLayout() const { return m_layout; }

    // Room around the panel for its shadow, the same for every dock.
    static QMargins shadowMargins();
    // The panel inside this widget.
    QRect panelRect() const;

    // Blurs the source's frame, following its changes; nullptr: the gradient panel alone.
    void setBackdrop(BackdropSource* source);
    // The source's frame changed: blurred again at the next paint.
    void backdropChanged();
    // Whether a blurred backdrop is drawn (a source is set and its frame covers the panel).
    bool hasBackdrop() const { return !m_backdrop.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void rebuildBackdrop();
    void rebuildShadow();

    qreal m_radius;
    QHBoxLayout* m_layout;
    QPointer<BackdropSource> m_source;
    QMetaObject::Connection m_frameConnection;
    bool m_backdropDirty = true;
    // The shrunken, blurred background and where its top-left pixel lies in this widget.
    QImage m_backdrop;
    QPointF m_backdropOrigin;
    qreal m_backdropCell = 1;
    QImage m_shadow;
};
