// zykvorn-glass: draws the glass of the title bar's panels with OpenGL for the client.
// The drawing needs the OpenGL driver, which stays loaded once a process has used it
// (with a software renderer that is tens of megabytes); here it lives only as long as
// the client has panels to draw. See glass_protocol.h for the conversation.

#include "ui/glass/render/glass_backdrop.h"
#include "ui/glass/render/glass_protocol.h"
#include "ui/glass/render/glass_renderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

void writeLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

int fail(const QString& reason)
{
    // One line: the reason is the platform's or the shader compiler's text.
    QByteArray line = GlassProtocol::kError.toByteArray() + reason.toUtf8();
    line.replace('\n', ' ').replace('\r', ' ');
    writeLine(line);
    std::fflush(stdout);
    return 1;
}

void writeImage(const QImage& drawn)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    writeLine(GlassProtocol::kImage.toByteArray() + QByteArray::number(image.width()) + ' ' +
              QByteArray::number(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::fwrite(image.constScanLine(y), 4, std::size_t(image.width()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    // The pixels go out as they are, without newline translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: zykvorn-glass SHADER_FILE POSTER_FILE"));

    QFile shaderFile(arguments.at(1));
    if (!shaderFile.open(QIODevice::ReadOnly))
        return fail(shaderFile.errorString() + QStringLiteral(": ") + arguments.at(1));
    const QByteArray shader = shaderFile.readAll();

    QImageReader posterReader(arguments.at(2));
    const QImage poster = posterReader.read();
    if (poster.isNull())
        return fail(posterReader.errorString() + QStringLiteral(": ") + arguments.at(2));

    QString error;
    const auto renderer = GlassRenderer::create(shader, glassBackdrop(poster), &error);
    if (!renderer)
        return fail(error);
    writeLine(GlassProtocol::kReady.toByteArray());
    std::fflush(stdout);

    std::string request;
    while (std::getline(std::cin, request)) {
        std::istringstream fields(request);
        int width = 0;
        int height = 0;
        double x = 0;
        double y = 0;
        double ratio = 0;
        QImage image;
        if (fields >> width >> height >> x >> y >> ratio && width > 0 && height > 0 && ratio > 0 &&
            width <= 4096 && height <= 4096 && ratio <= 8)
            image = renderer->render(QSize(width, height), QPointF(x, y), ratio);
        writeImage(image);
    }
    return 0;
}
