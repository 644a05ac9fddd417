#include "ui/glass/backdrop_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace BackdropBlur {
namespace {

// A premultiplied pixel spread into four 16-bit lanes of one 64-bit word (blue, red,
// green, alpha), so sums and weighted sums of up to 257 full channels add up in one
// instruction without spilling into the next lane.
inline quint64 spread(QRgb pixel)
{
    return quint64(pixel & 0x00FF00FFu) | (quint64(pixel & 0xFF00FF00u) << 24);
}

inline QRgb lanes(quint64 word, int shift)
{
    const auto lane = [word, shift](int at) { return static_cast<quint32>((word >> (at + shift)) & 0xFF); };
    return lane(0) | (lane(32) << 8) | (lane(16) << 16) | (lane(48) << 24);
}

// Up to 16 × 16 pixels per block keeps every lane below 2^16.
constexpr int kLargestFactor = 16;

// Dividing by a block's pixel count, as a multiplication: with the reciprocal rounded up
// to 32 fractional bits, (sum × reciprocal) >> 32 is sum / count rounded down exactly for
// every sum below 2^24, and a lane stays below 2^16. Four divisions a block were most of
// the shrinking's time.
inline quint64 reciprocalOf(int count)
{
    return ((quint64(1) << 32) + quint64(count) - 1) / quint64(count);
}

} // namespace

QImage shrink(const QImage& frame, const QRect& source, int factor)
{
    // An opaque frame's pixels already are premultiplied ones (alpha 0xFF): converting a
    // whole frame for the few blocks read here would cost more than the shrinking.
    const bool direct =
        frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_RGB32;
    const QImage input = direct ? frame : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect area = source.intersected(input.rect());
    factor = std::clamp(factor, 1, kLargestFactor);
    if (area.isEmpty())
        return {};
    const int width = (area.width() + factor - 1) / factor;
    const int height = (area.height() + factor - 1) / factor;
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<quint64> sums(static_cast<std::size_t>(width));
    for (int row = 0; row < height; ++row) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = area.top() + row * factor;
        const int rows = std::min(factor, area.bottom() + 1 - top);
        for (int y = top; y < top + rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(input.constScanLine(y)) + area.left();
            quint64* sum = sums.data();
            for (int start = 0; start < area.width(); start += factor, ++sum) {
                const int end = std::min(start + factor, area.width());
                quint64 block = 0;
                for (int x = start; x < end; ++x)
                    block += spread(line[x]);
                *sum += block;
            }
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(row));
        for (int column = 0; column < width; ++column) {
            const int columns = std::min(factor, area.width() - column * factor);
            const quint64 reciprocal = reciprocalOf(columns * rows);
            const quint64 sum = sums[static_cast<std::size_t>(column)];
            const auto average = [sum, reciprocal](int at) {
                return static_cast<quint32>((((sum >> at) & 0xFFFF) * reciprocal) >> 32);
            };
            out[column] = average(0) | (average(32) << 8) | (average(16) << 16) | (average(48) << 24);
        }
    }
    return result;
}

namespace {

// Weights in 1/256, summing to exactly 256 so flat areas keep their colour; taps that
// round to nothing are left out.
std::vector<quint64> kernelFor(qreal sigma)
{
    const int reach = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<qreal> weights;
    qreal total = 0;
    for (int i = -reach; i <= reach; ++i) {
        weights.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += weights.back();
    }
    std::vector<quint64> kernel;
    for (qreal w : weights)
        kernel.push_back(static_cast<quint64>(std::lround(w / total * 256)));
    while (kernel.size() > 1 && kernel.front() == 0 && kernel.back() == 0) {
        kernel.erase(kernel.begin());
        kernel.pop_back();
    }
    quint64 sum = 0;
    for (quint64 w : kernel)
        sum += w;
    kernel[kernel.size() / 2] += 256 - sum;
    return kernel;
}

// One pass along a line of n pixels, stride apart, through a scratch copy of the line
// with its ends repeated.
void blurLine(QRgb* line, int n, qsizetype stride, const std::vector<quint64>& kernel,
              std::vector<quint64>& scratch)
{
    const int reach = static_cast<int>(kernel.size() / 2);
    scratch.resize(static_cast<std::size_t>(n + 2 * reach));
    for (int i = 0; i < n + 2 * reach; ++i)
        scratch[static_cast<std::size_t>(i)] = spread(line[std::clamp(i - reach, 0, n - 1) * stride]);
    constexpr quint64 kHalf = 0x0080008000800080ull;
    const std::size_t taps = kernel.size();
    for (int i = 0; i < n; ++i) {
        const quint64* window = &scratch[static_cast<std::size_t>(i)];
        quint64 sum = kHalf;
        for (std::size_t k = 0; k < taps; ++k)
            sum += window[k] * kernel[k];
        line[i * stride] = lanes(sum, 8);
    }
}

} // namespace

void gaussianBlur(QImage& image, qreal sigma)
{
    if (image.isNull() || sigma <= 0)
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    const std::vector<quint64> kernel = kernelFor(sigma);
    std::vector<quint64> scratch;
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    for (int y = 0; y < image.height(); ++y)
        blurLine(pixels + y * stride, image.width(), 1, kernel, scratch);
    for (int x = 0; x < image.width(); ++x)
        blurLine(pixels + x, image.height(), stride, kernel, scratch);
}

} // namespace BackdropBlur
