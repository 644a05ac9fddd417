#pragma once

// Draws the glass shader into images, through an OpenGL context of its own on an
// offscreen surface: no OpenGL widget sits in the window.

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLShaderProgram;
class QOpenGLTexture;

class GlassRenderer {
public:
    // Makes the context, compiles the fragment shader (GLSL without a #version line; the
    // line that fits the context is put in front) and uploads the backdrop, which the
    // shader samples unfiltered. Returns null and the reason when any step fails, among
    // them a platform without OpenGL.
    static std::unique_ptr<GlassRenderer> create(const QByteArray& fragmentSource, const QImage& backdrop,
                                                 QString* error);
    ~GlassRenderer();

    GlassRenderer(const GlassRenderer&) = delete;
    GlassRenderer& operator=(const GlassRenderer&) = delete;

    // The glass of a panel of this logical size whose top-left corner lies at origin in
    // the backdrop, at the pixel ratio, in premultiplied ARGB32. Null when the context
    // cannot render.
    QImage render(QSize size, QPointF origin, qreal devicePixelRatio);

private:
    GlassRenderer();
    bool initialize(const QByteArray& fragmentSource, const QImage& backdrop, QString* error);

    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLTexture> m_backdrop;
    QSize m_backdropSize;
};
