#include "ui/glass/render/glass_renderer.h"

#include "ui/glass/render/glass_protocol.h"
#include "ui/theme.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

namespace {

// A rectangle of two triangles, its corners in panel units (0..1, top left first).
constexpr GLfloat kCorners[] = {0, 0, 1, 0, 0, 1, 1, 1};

// Maps the panel's corners onto the whole target and hands the fragment stage its
// position in panel pixels, from the top left. Row 0 of the image read back is the top.
constexpr char kVertexSource[] = R"(
attribute vec2 aCorner;
uniform vec2 uSize;
varying vec2 vPosition;
void main()
{
    vPosition = aCorner * uSize;
    gl_Position = vec4(aCorner.x * 2.0 - 1.0, 1.0 - aCorner.y * 2.0, 0.0, 1.0);
}
)";

// The shaders are written in the GLSL of OpenGL 2.1 and OpenGL ES 2.0, which the context
// of the default format understands with the right first line (it is never a core profile).
QByteArray header(const QOpenGLContext& context)
{
    return context.isOpenGLES() ? "#version 100\nprecision highp float;\n" : "#version 120\n";
}

} // namespace

GlassRenderer::GlassRenderer() = default;

GlassRenderer::~GlassRenderer()
{
    // The GL objects go while their context is current; the context and surface after.
    if (m_context && m_surface && m_context->makeCurrent(m_surface.get())) {
        m_backdrop.reset();
        m_program.reset();
        m_context->doneCurrent();
    }
}

std::unique_ptr<GlassRenderer> GlassRenderer::create(const QByteArray& fragmentSource, const QImage& backdrop,
                                                     QString* error)
{
    std::unique_ptr<GlassRenderer> renderer(new GlassRenderer);
    if (!renderer->initialize(fragmentSource, backdrop, error))
        return nullptr;
    return renderer;
}

bool GlassRenderer::initialize(const QByteArray& fragmentSource, const QImage& backdrop, QString* error)
{
    m_context = std::make_unique<QOpenGLContext>();
    if (!m_context->create()) {
        *error = QStringLiteral("OpenGL is not available");
        return false;
    }
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->setFormat(m_context->format());
    m_surface->create();
    if (!m_surface->isValid() || !m_context->makeCurrent(m_surface.get())) {
        *error = QStringLiteral("no OpenGL surface");
        return false;
    }
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferObjects()) {
        *error = QStringLiteral("no OpenGL framebuffer objects");
        m_context->doneCurrent();
        return false;
    }

    m_program = std::make_unique<QOpenGLShaderProgram>();
    if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, header(*m_context) + kVertexSource) ||
        !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, header(*m_context) + fragmentSource) ||
        (m_program->bindAttributeLocation("aCorner", 0), !m_program->link())) {
        *error = QStringLiteral("the glass shader does not compile: ") + m_program->log();
        m_context->doneCurrent();
        return false;
    }

    // No mipmaps and nearest sampling: the shader reads the backdrop's pixels as they are.
    m_backdropSize = backdrop.size();
    m_backdrop = std::make_unique<QOpenGLTexture>(backdrop.convertToFormat(QImage::Format_RGBA8888),
                                                  QOpenGLTexture::DontGenerateMipMaps);
    m_backdrop->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
    m_backdrop->setWrapMode(QOpenGLTexture::ClampToEdge);

    m_context->doneCurrent();
    return true;
}

QImage GlassRenderer::render(QSize size, QPointF origin, qreal devicePixelRatio)
{
    const QSize pixels = GlassProtocol::pixelSize(size, devicePixelRatio);
    if (pixels.isEmpty() || !m_context->makeCurrent(m_surface.get()))
        return {};
    QImage image;
    {
        QOpenGLFramebufferObject target(pixels);
        if (target.isValid() && target.bind()) {
            QOpenGLFunctions* gl = m_context->functions();
            gl->glViewport(0, 0, pixels.width(), pixels.height());
            gl->glDisable(GL_BLEND);
            gl->glClearColor(0, 0, 0, 0);
            gl->glClear(GL_COLOR_BUFFER_BIT);

            m_program->bind();
            // The shader's uniforms: the panel's size, the backdrop's size, the panel's origin
            // in the backdrop, the effect's constant and its strength.
            m_program->setUniformValue("uSize", QSizeF(size));
            m_program->setUniformValue("uBackdropSize", QSizeF(m_backdropSize));
            m_program->setUniformValue("uOrigin", origin);
            m_program->setUniformValue("uConstant", Theme::kGlass.constant);
            m_program->setUniformValue("uStrength", float(Theme::kGlass.strength));
            gl->glActiveTexture(GL_TEXTURE0);
            m_backdrop->bind(0);
            m_program->setUniformValue("uBackdrop", 0);
            m_program->enableAttributeArray(0);
            m_program->setAttributeArray(0, kCorners, 2);
            gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            m_program->disableAttributeArray(0);
            m_backdrop->release(0);
            m_program->release();
            target.release();
            image = target.toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(devicePixelRatio);
        }
    }
    m_context->doneCurrent();
    return image;
}
