#pragma once

// A rounded panel of glass lying on the home poster: through it one sees the part of
// the poster at the panel's place in a 760 × 580 window, drawn once by a fragment
// shader. Until the shared assets are ready, or where they cannot be had, the panel is
// plain translucent white.

#include <QHBoxLayout>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>

class GlassAssetLoad;
class GlassHelper;

class LiquidGlassSurface : public QWidget {
    Q_OBJECT
public:
    // origin: where the panel's top-left corner lies in the 760 × 580 design window.
    // assets: the load to draw with; the one shared by every panel unless given.
    LiquidGlassSurface(QPoint origin, QMargins padding, qreal radius, QWidget* parent = nullptr,
                       GlassAssetLoad* assets = nullptr);
    ~LiquidGlassSurface() override;

    // The row the caller puts the panel's content in.
    QHBoxLayout* contentLayout() const { return m_layout; }
    // Whether the shader's rendering is drawn behind the content.
    bool showsShader() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeAssets();
    // The shader's image for the panel's current size, origin and pixel ratio; null
    // while there are no assets, while it is being drawn, or when it cannot be drawn.
    const QImage& glass() const;
    void placeShadow();

    QPoint m_origin;
    qreal m_radius;
    QHBoxLayout* m_layout;
    QPointer<GlassAssetLoad> m_load;
    // The shared helper once the assets are here: the panel's way to its shader.
    std::shared_ptr<GlassHelper> m_renderer;
    // The soft shadow falls outside the panel, so a sibling behind it draws it.
    QPointer<QWidget> m_shadow;
    bool m_placingShadow = false;

    mutable QImage m_glass;
};
