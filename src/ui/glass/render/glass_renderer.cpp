#include "ui/glass/render/glass_renderer.h"

#include "ui/glass/render/glass_protocol.h"
#include "ui/theme.h"

#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <array>

namespace {

// A rectangle of two triangles, its corners in panel units (0..1, top left first).
constexpr std::array<float, 8> kCorners{0, 0, 1, 0, 0, 1, 1, 1};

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

// The shaders are written in the GLSL of OpenGL 2.1 and OpenGL ES 2.0, which every
// context we may get understands with the right first line; a core profile needs the
// newer words for the same things.
QByteArray header(const QOpenGLContext& context, QOpenGLShader::ShaderType stage)
{
    if (context.isOpenGLES())
        return "#version 100\nprecision highp float;\n";
    if (context.format().profile() != QSurfaceFormat::CoreProfile)
        return "#version 120\n";
    if (stage == QOpenGLShader::Vertex)
        return "#version 150\n#define attribute in\n#define varying out\n";
    return "#version 150\n#define varying in\n#define texture2D texture\n"
           "out vec4 fragColor;\n#define gl_FragColor fragColor\n";
}

// The uniforms of the glass shader in their order, with the number of floats each takes:
// panel size, backdrop size, panel origin within the backdrop, the effect's constant and
// its strength.
struct Uniform {
    const char* name;
    int floats;
};
constexpr std::array<Uniform, 5> kUniforms{{
    {"uSize", 2},
    {"uBackdropSize", 2},
    {"uOrigin", 2},
    {"uConstant", 1},
    {"uStrength", 1},
}};

} // namespace

GlassRenderer::GlassRenderer() = default;

GlassRenderer::~GlassRenderer()
{
    // The GL objects go while their context is current; the context and surface after.
    if (m_context && m_surface && m_context->makeCurrent(m_surface.get())) {
        m_vertexArray.reset();
        m_corners.reset();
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
    if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                            header(*m_context, QOpenGLShader::Vertex) + kVertexSource) ||
        !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                            header(*m_context, QOpenGLShader::Fragment) + fragmentSource) ||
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

    // A core profile draws nothing without a vertex array object; elsewhere it may not exist.
    m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    m_vertexArray->create();
    QOpenGLVertexArrayObject::Binder binder(m_vertexArray.get());
    m_corners = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    m_corners->create();
    m_corners->bind();
    m_corners->allocate(kCorners.data(), static_cast<int>(sizeof(kCorners)));
    m_program->bind();
    m_program->enableAttributeArray(0);
    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    m_corners->release();
    m_program->release();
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
            const std::array<float, 8> values{
                float(size.width()),
                float(size.height()),
                float(m_backdropSize.width()),
                float(m_backdropSize.height()),
                float(origin.x()),
                float(origin.y()),
                Theme::kGlassConstant,
                float(Theme::kGlassStrength),
            };
            int index = 0;
            for (const Uniform& uniform : kUniforms) {
                const int location = m_program->uniformLocation(uniform.name);
                if (location >= 0)
                    m_program->setUniformValueArray(location, values.data() + index, 1, uniform.floats);
                index += uniform.floats;
            }
            gl->glActiveTexture(GL_TEXTURE0);
            m_backdrop->bind(0);
            m_program->setUniformValue("uBackdrop", 0);
            {
                QOpenGLVertexArrayObject::Binder binder(m_vertexArray.get());
                if (!m_vertexArray->isCreated()) {
                    m_corners->bind();
                    m_program->enableAttributeArray(0);
                    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 2);
                }
                gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                if (!m_vertexArray->isCreated())
                    m_corners->release();
            }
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
