#pragma once

// A rounded panel of glass lying on the home poster: through it one sees the part of
// the poster at the panel's place in a 760 × 580 window, drawn once by a fragment
// shader. Until the shared assets are ready, or where they cannot be had, the panel is
// plain translucent white.

#include <QHBoxLayout>
#include <QMargins>
#include <QPoint>
#include <QWidget>

class LiquidGlassSurface : public QWidget {
    Q_OBJECT
public:
    // origin: where the panel's top-left corner lies in the 760 × 580 design window.
    LiquidGlassSurface(QPoint origin, QMargins padding, qreal radius, QWidget* parent = nullptr);

    // The row the caller puts the panel's content in.
    QHBoxLayout* contentLayout() const { return m_layout; }
    // Whether the shader's rendering is drawn behind the content.
    bool showsShader() const { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_origin;
    qreal m_radius;
    QHBoxLayout* m_layout;
};
