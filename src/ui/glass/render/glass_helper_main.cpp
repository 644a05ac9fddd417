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
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

int fail(const QString& reason)
{
    // One line: the reason is the platform's or the shader compiler's text.
    QByteArray line = reason.toUtf8();
    line.replace('\n', ' ').replace('\r', ' ');
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    return 1;
}

struct Request {
    QSize size;
    QPointF origin;
    double ratio = 0;
    QString file;
};

std::optional<Request> request(const QStringList& fields)
{
    bool read[5] = {};
    Request asked;
    asked.size = QSize(fields[0].toInt(&read[0]), fields[1].toInt(&read[1]));
    asked.origin = QPointF(fields[2].toDouble(&read[2]), fields[3].toDouble(&read[3]));
    asked.ratio = fields[4].toDouble(&read[4]);
    asked.file = fields[5];
    const QSize pixels = GlassProtocol::pixelSize(asked.size, asked.ratio);
    if (!std::all_of(std::begin(read), std::end(read), [](bool number) { return number; }) ||
        asked.size.isEmpty() || !(asked.ratio > 0 && asked.ratio <= GlassProtocol::kLargestPixelRatio) ||
        pixels.isEmpty() || pixels.width() > GlassProtocol::kLargestSide ||
        pixels.height() > GlassProtocol::kLargestSide)
        return std::nullopt;
    return asked;
}

bool write(const QImage& image, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) ==
            image.sizeInBytes() &&
        file.commit())
        return true;
    *error = file.errorString() + QStringLiteral(": ") + path;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype fields = arguments.size() - 3;
    if (fields < 0 || fields % GlassProtocol::kFieldsPerImage != 0)
        return fail(QStringLiteral("usage: zykvorn-glass SHADER_FILE POSTER_FILE "
                                   "{WIDTH HEIGHT ORIGIN_X ORIGIN_Y PIXEL_RATIO FILE}..."));
    QList<Request> requests;
    for (qsizetype at = 3; at < arguments.size(); at += GlassProtocol::kFieldsPerImage) {
        const auto asked = request(arguments.mid(at, GlassProtocol::kFieldsPerImage));
        if (!asked)
            return fail(QStringLiteral("not an image to draw: ") +
                        arguments.mid(at, GlassProtocol::kFieldsPerImage).join(u' '));
        requests.append(*asked);
    }

    QFile shaderFile(arguments.at(1));
    if (!shaderFile.open(QIODevice::ReadOnly))
        return fail(shaderFile.errorString() + QStringLiteral(": ") + arguments.at(1));
    QImageReader posterReader(arguments.at(2));
    const QImage poster = posterReader.read();
    if (poster.isNull())
        return fail(posterReader.errorString() + QStringLiteral(": ") + arguments.at(2));

    QString error;
    const auto renderer = GlassRenderer::create(shaderFile.readAll(), glassBackdrop(poster), &error);
    if (!renderer)
        return fail(error);
    for (const Request& asked : std::as_const(requests)) {
        const QImage image = renderer->render(asked.size, asked.origin, asked.ratio);
        if (image.isNull())
            return fail(QStringLiteral("OpenGL could not draw the glass"));
        if (!write(image, asked.file, &error))
            return fail(error);
    }
    return 0;
}
