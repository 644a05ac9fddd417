#include "ui/glass/backdrop_blur.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <vector>

namespace BackdropBlur {

QImage shrink(const QImage& frame, const QRect& source, int factor)
{
    const QImage input = frame.format() == QImage::Format_ARGB32_Premultiplied
                             ? frame
                             : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect area = source.intersected(input.rect());
    factor = std::max(factor, 1);
    if (area.isEmpty())
        return {};
    const int width = (area.width() + factor - 1) / factor;
    const int height = (area.height() + factor - 1) / factor;
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<quint32> sums(static_cast<std::size_t>(width) * 4);
    for (int row = 0; row < height; ++row) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = area.top() + row * factor;
        const int rows = std::min(factor, area.bottom() + 1 - top);
        for (int y = top; y < top + rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(input.constScanLine(y)) + area.left();
            quint32* sum = sums.data();
            for (int start = 0; start < area.width(); start += factor, sum += 4) {
                const int end = std::min(start + factor, area.width());
                quint32 a = 0, r = 0, g = 0, b = 0;
                for (int x = start; x < end; ++x) {
                    const QRgb pixel = line[x];
                    a += qAlpha(pixel);
                    r += qRed(pixel);
                    g += qGreen(pixel);
                    b += qBlue(pixel);
                }
                sum[0] += a;
                sum[1] += r;
                sum[2] += g;
                sum[3] += b;
            }
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(row));
        for (int column = 0; column < width; ++column) {
            const int columns = std::min(factor, area.width() - column * factor);
            const quint32 count = static_cast<quint32>(columns * rows);
            const quint32* sum = &sums[static_cast<std::size_t>(column) * 4];
            out[column] = qRgba(static_cast<int>(sum[1] / count), static_cast<int>(sum[2] / count),
                                static_cast<int>(sum[3] / count), static_cast<int>(sum[0] / count));
        }
    }
    return result;
}

namespace {

// Integer weights summing to 1 << 16, so a channel sum stays within 32 bits.
QVarLengthArray<quint32, 32> kernelFor(qreal sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    QVarLengthArray<qreal, 32> weights;
    qreal total = 0;
    for (int i = -radius; i <= radius; ++i) {
        const qreal w = std::exp(-(i * i) / (2 * sigma * sigma));
        weights.append(w);
        total += w;
    }
    QVarLengthArray<quint32, 32> kernel;
    quint32 sum = 0;
    for (qreal w : weights) {
        kernel.append(static_cast<quint32>(std::lround(w / total * 65536)));
        sum += kernel.back();
    }
    // Put the rounding remainder in the centre so flat areas keep their exact colour.
    kernel[radius] += 65536 - sum;
    return kernel;
}

// One pass along a line of n pixels, stride apart, through a scratch copy of the line.
void blurLine(QRgb* line, int n, qsizetype stride, const QVarLengthArray<quint32, 32>& kernel,
              std::vector<QRgb>& scratch)
{
    const int radius = static_cast<int>(kernel.size() / 2);
    scratch.resize(static_cast<std::size_t>(n + 2 * radius));
    for (int i = 0; i < n + 2 * radius; ++i)
        scratch[static_cast<std::size_t>(i)] = line[std::clamp(i - radius, 0, n - 1) * stride];
    for (int i = 0; i < n; ++i) {
        quint32 a = 0, r = 0, g = 0, b = 0;
        const QRgb* window = &scratch[static_cast<std::size_t>(i)];
        for (qsizetype k = 0; k < kernel.size(); ++k) {
            const QRgb pixel = window[k];
            const quint32 w = kernel[k];
            a += qAlpha(pixel) * w;
            r += qRed(pixel) * w;
            g += qGreen(pixel) * w;
            b += qBlue(pixel) * w;
        }
        line[i * stride] = qRgba(static_cast<int>((r + 32768) >> 16), static_cast<int>((g + 32768) >> 16),
                                 static_cast<int>((b + 32768) >> 16), static_cast<int>((a + 32768) >> 16));
    }
}

} // namespace

void gaussianBlur(QImage& image, qreal sigma)
{
    if (image.isNull() || sigma <= 0)
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    const auto kernel = kernelFor(sigma);
    std::vector<QRgb> scratch;
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    for (int y = 0; y < image.height(); ++y)
        blurLine(pixels + y * stride, image.width(), 1, kernel, scratch);
    for (int x = 0; x < image.width(); ++x)
        blurLine(pixels + x, image.height(), stride, kernel, scratch);
}

} // namespace BackdropBlur
