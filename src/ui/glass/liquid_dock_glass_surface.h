#pragma once

// The frosted-glass panel of the home dock, drawn without a shader: a light blur of the
// background under the panel, a faintly tinted white gradient, a highlight along the top
// edge, a thin white border and a soft shadow below. The widget is larger than the panel
// by shadowMargins(); the content row lies inside the panel.

#include "ui/layer_pieces.h"

#include <QHBoxLayout>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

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
    QImage shadowImage() const;
    const QImage& blurredPanel();
    // blurredPanel's way for an opaque backdrop; false where it cannot take it.
    bool scaleBackdropOntoPanel();
    void rebuildLayers(bool glass);
    // Tells the source where the panel paints over it opaquely, or that it no longer does.
    void updateCover(bool opaque);

    qreal m_radius;
    QHBoxLayout* m_layout;
    QPointer<BackdropSource> m_source;
    QMetaObject::Connection m_frameConnection;
    bool m_backdropDirty = true;
    // The shrunken, blurred background and where its top-left pixel lies in this widget.
    QImage m_backdrop;
    QPointF m_backdropOrigin;
    qreal m_backdropCell = 1;
    bool m_backdropOpaque = false;
    // Whether the source has been told of the panel's opaque inside.
    bool m_covering = false;
    // The shadow below the panel, and what lies over the blurred background — the tint,
    // the highlight and the border — drawn once per size: stroking and filling the
    // outline with every video frame cost more than the blur.
    LayerPieces m_shadow;
    std::vector<LayerPieces> m_overlays;
    // The panel's rectangle in device pixels, its outline's coverage there, and the
    // blurred background cut to it (remade for every frame in the same image).
    QRect m_panelPlace;
    QImage m_panelMask;
    // Per row of that rectangle, the columns [first, end) the outline covers whole (it is
    // convex: they lie together), where cutting by the mask changes nothing.
    std::vector<std::pair<int, int>> m_panelWhole;
    QImage m_blurredPanel;
    bool m_blurredPanelDirty = true;
    QSize m_layersSize;
    qreal m_layersRatio = 0;
    bool m_layersGlass = false;
};
