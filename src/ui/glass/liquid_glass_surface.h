#pragma once

// A rounded panel of glass lying on the home poster: through it one sees the part of
// the poster at the panel's place in a 760 × 580 window, drawn once by a fragment
// shader. Until its image is there, or where it cannot be had, the panel is plain
// translucent white.

#include "ui/layer_pieces.h"

#include <QHBoxLayout>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class GlassImages;

class LiquidGlassSurface : public QWidget {
    Q_OBJECT
public:
    // origin: where the panel's top-left corner lies in the 760 × 580 design window.
    // images: where the glass comes from; the images shared by every panel unless given.
    LiquidGlassSurface(QPoint origin, QMargins padding, qreal radius, QWidget* parent = nullptr,
                       GlassImages* images = nullptr);
    ~LiquidGlassSurface() override;

    // The row the caller puts the panel's content in.
    QHBoxLayout* contentLayout() const { return m_layout; }
    // Whether the shader's rendering is drawn behind the content.
    bool showsShader() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The shader's image for the panel's current size, origin and pixel ratio; null
    // while it is being drawn, or when it cannot be drawn.
    const QImage& glass() const;
    void placeShadow();
    // The panel as it looks over whatever lies below: the glass image, the fill, the border.
    void paintPanel(QPainter& painter, const QImage& image) const;

    QPoint m_origin;
    qreal m_radius;
    QHBoxLayout* m_layout;
    QPointer<GlassImages> m_images;
    // The soft shadow falls outside the panel, so a sibling behind it draws it.
    QPointer<QWidget> m_shadow;
    bool m_placingShadow = false;

    mutable QImage m_glass;
    // Keyed by the glass image (0 without one).
    CachedLayer<qint64> m_layer;
};
