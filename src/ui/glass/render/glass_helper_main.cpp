// zykvorn-glass: draws the glass of the title bar's panels with OpenGL into the client's
// cache files and exits. The drawing needs the OpenGL driver, which stays loaded once a
// process has used it (with a software renderer that is tens of megabytes); here it lives
// for one batch of images. See glass_protocol.h for the command line and the files.

#include "ui/glass/render/glass_backdrop.h"
#include "ui/glass/render/glass_protocol.h"
#include "ui/glass/render/glass_renderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>

namespace {

int fail(const QString& reason)
{
    // One line: the reason is the platform's or the shader compiler's text.
    std::puts(reason.simplified().toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    constexpr int kFields = GlassProtocol::kFieldsPerImage;
    if (arguments.size() < 3 || (arguments.size() - 3) % kFields != 0)
        return fail(QStringLiteral("usage: zykvorn-glass SHADER_FILE POSTER_FILE "
                                   "{WIDTH HEIGHT ORIGIN_X ORIGIN_Y PIXEL_RATIO FILE}..."));
    // Whatever does not read as a number reads as 0, which no panel has for a size or ratio.
    for (qsizetype at = 3; at < arguments.size(); at += kFields) {
        if (!GlassProtocol::drawable(QSize(arguments[at].toInt(), arguments[at + 1].toInt()),
                                     arguments[at + 4].toDouble()))
            return fail(QStringLiteral("not a panel: ") + arguments.mid(at, kFields).join(u' '));
    }

    QFile shader(arguments[1]);
    if (!shader.open(QIODevice::ReadOnly))
        return fail(shader.errorString() + QStringLiteral(": ") + arguments[1]);
    QImageReader posterReader(arguments[2]);
    const QImage poster = posterReader.read();
    if (poster.isNull())
        return fail(posterReader.errorString() + QStringLiteral(": ") + arguments[2]);
    QString error;
    const auto renderer = GlassRenderer::create(shader.readAll(), glassBackdrop(poster), &error);
    if (!renderer)
        return fail(error);

    for (qsizetype at = 3; at < arguments.size(); at += kFields) {
        const QImage image =
            renderer->render(QSize(arguments[at].toInt(), arguments[at + 1].toInt()),
                             QPointF(arguments[at + 2].toDouble(), arguments[at + 3].toDouble()),
                             arguments[at + 4].toDouble());
        if (image.isNull())
            return fail(QStringLiteral("OpenGL could not draw the glass"));
        QSaveFile file(arguments[at + 5]);
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString() + QStringLiteral(": ") + arguments[at + 5]);
        // The user's only, as the folder the client made for it (which already keeps others out).
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const auto bytes = reinterpret_cast<const char*>(image.constBits());
        if (file.write(bytes, image.sizeInBytes()) != image.sizeInBytes() || !file.commit())
            return fail(file.errorString() + QStringLiteral(": ") + arguments[at + 5]);
    }
    // The client waits for the end of this process. Taking down the OpenGL context, the
    // driver and the display connection one by one takes longer than the drawing; the
    // system takes them all at once.
    std::_Exit(0);
}
