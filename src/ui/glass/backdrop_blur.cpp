#include "ui/glass/backdrop_blur.h"
#include "ui/vector_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace BackdropBlur {
namespace {

// Up to 16 rows keep a column's sum of a channel within 16 bits.
constexpr int kLargestFactor = 16;

// Dividing by a block's pixel count, as a multiplication: with the reciprocal rounded up
// to 32 fractional bits, (sum × reciprocal) >> 32 is sum / count rounded down exactly for
// every sum below 2^24. Four divisions a block were most of the shrinking's time.
inline quint64 reciprocalOf(int count)
{
    return ((quint64(1) << 32) + quint64(count) - 1) / quint64(count);
}

// Each channel of `channels` summed down `rows` lines `stride` bytes apart, into 16 bits.
void sumColumns(const uchar* first, qsizetype stride, int rows, int channels, std::uint16_t* sums)
{
    int i = 0;
#ifdef ZYKVORN_SSE2
    // Sixteen channels at a time, kept in registers over all the rows.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= channels; i += 16) {
        __m128i low = zero;
        __m128i high = zero;
        for (int y = 0; y < rows; ++y) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + y * stride + i));
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(bytes, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(bytes, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), high);
    }
#endif
    for (; i < channels; ++i) {
        std::uint16_t sum = 0;
        for (int y = 0; y < rows; ++y)
            sum = static_cast<std::uint16_t>(sum + first[y * stride + i]);
        sums[i] = sum;
    }
}

// log2 of a power of two; -1 for other numbers.
int exponentOf(int value)
{
    int exponent = 0;
    while ((1 << exponent) < value)
        ++exponent;
    return (1 << exponent) == value ? exponent : -1;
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
    // The channels of a row of blocks summed down its rows first, each channel on its own
    // in 16 bits (up to 16 × 255), which the compiler does many channels at a time; then
    // across each block.
    const int channels = area.width() * 4;
    std::vector<std::uint16_t> columnSums(static_cast<std::size_t>(channels));
    // A whole block of a factor that is a power of two holds a power of two of pixels:
    // its average is its sum shifted.
    const int blockExponent = exponentOf(factor * factor);
    for (int row = 0; row < height; ++row) {
        const int top = area.top() + row * factor;
        const int rows = std::min(factor, area.bottom() + 1 - top);
        sumColumns(input.constScanLine(top) + std::ptrdiff_t(area.left()) * 4, input.bytesPerLine(), rows, channels,
                   columnSums.data());
        uchar* out = result.scanLine(row);
        int column = 0;
#ifdef ZYKVORN_SSE2
        if (blockExponent >= 0 && rows == factor && factor >= 2) {
            // The whole blocks of the row: two pixels' sums a load, added up, then the
            // two halves added.
            const __m128i shift = _mm_cvtsi32_si128(blockExponent);
            for (; (column + 1) * factor <= area.width(); ++column) {
                const std::uint16_t* block = columnSums.data() + std::ptrdiff_t(column) * factor * 4;
                __m128i sums = _mm_setzero_si128();
                for (int pixel = 0; pixel < factor; pixel += 2)
                    sums = _mm_add_epi16(sums, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 4 * pixel)));
                sums = _mm_srl_epi16(_mm_add_epi16(sums, _mm_srli_si128(sums, 8)), shift);
                const int averages = _mm_cvtsi128_si32(_mm_packus_epi16(sums, sums));
                std::memcpy(out + 4 * column, &averages, sizeof averages);
            }
        }
#endif
        for (; column < width; ++column) {
            const int first = column * factor;
            const int columns = std::min(factor, area.width() - first);
            const quint64 reciprocal = reciprocalOf(columns * rows);
            // The four channels of a pixel side by side in one 64-bit word: a block's
            // sums stay within their 16 bits (up to 256 × 255).
            const std::uint16_t* block = columnSums.data() + std::ptrdiff_t(first) * 4;
            quint64 sums = 0;
            for (int x = 0; x < columns; ++x) {
                quint64 pixel;
                std::memcpy(&pixel, block + 4 * x, sizeof pixel);
                sums += pixel;
            }
            std::uint16_t channelSums[4];
            std::memcpy(channelSums, &sums, sizeof channelSums);
            for (int c = 0; c < 4; ++c)
                out[4 * column + c] = static_cast<uchar>((channelSums[c] * reciprocal) >> 32);
        }
    }
    return result;
}

std::vector<int> kernel(qreal sigma)
{
    const int reach = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<qreal> weights;
    qreal total = 0;
    for (int i = -reach; i <= reach; ++i) {
        weights.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
        total += weights.back();
    }
    std::vector<int> rounded;
    for (qreal w : weights)
        rounded.push_back(static_cast<int>(std::lround(w / total * 256)));
    while (rounded.size() > 1 && rounded.front() == 0 && rounded.back() == 0) {
        rounded.erase(rounded.begin());
        rounded.pop_back();
    }
    int sum = 0;
    for (int w : rounded)
        sum += w;
    rounded[rounded.size() / 2] += 256 - sum;
    return rounded;
}

namespace {

#ifdef ZYKVORN_HAS_AVX2_STEPS
// weighTogether's step for sixteen channels at a time; returns how many it did.
ZYKVORN_AVX2 int weighTogetherWide(const std::uint16_t* const* lines, const std::uint16_t* weights, int taps,
                                   int channels, uchar* out)
{
    int i = 0;
    for (; i + 16 <= channels; i += 16) {
        __m256i sum = _mm256_set1_epi16(128);
        for (int k = 0; k < taps; ++k)
            sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                                lines[k] + i)),
                                                            _mm256_set1_epi16(short(weights[k]))));
        const __m256i shifted = _mm256_srli_epi16(sum, 8);
        const __m128i packed =
            _mm_packus_epi16(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    return i;
}
#endif

// One pass of the blur: out gets, for each of its channels, the weighted sum of the
// channels a pixel apart in `lines` (one line per weight, the first the farthest back),
// rounded and divided by 256. Channels are 16 bits each: the weights add up to 256, so
// no sum of channels up to 255 outgrows them. A run of channels is summed over all the
// lines in registers before it is written.
void weighTogether(const std::vector<const std::uint16_t*>& lines, const std::vector<std::uint16_t>& weights,
                   int channels, uchar* out)
{
    const int taps = int(weights.size());
    int i = 0;
#ifdef ZYKVORN_HAS_AVX2_STEPS
    if (VectorSteps::hasAvx2())
        i = weighTogetherWide(lines.data(), weights.data(), taps, channels, out);
#endif
#ifdef ZYKVORN_SSE2
    for (; i + 8 <= channels; i += 8) {
        __m128i sum = _mm_set1_epi16(128);
        for (int k = 0; k < taps; ++k)
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                         lines[std::size_t(k)] + i)),
                                                     _mm_set1_epi16(short(weights[std::size_t(k)]))));
        const __m128i shifted = _mm_srli_epi16(sum, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(shifted, shifted));
    }
#endif
    for (; i < channels; ++i) {
        std::uint16_t sum = 128;
        for (int k = 0; k < taps; ++k)
            sum = static_cast<std::uint16_t>(sum + weights[std::size_t(k)] * lines[std::size_t(k)][i]);
        out[i] = static_cast<uchar>(sum >> 8);
    }
}

} // namespace

void gaussianBlur(QImage& image, qreal sigma)
{
    if (image.isNull() || sigma <= 0)
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    const std::vector<int> taps = kernel(sigma);
    const std::vector<std::uint16_t> weights(taps.begin(), taps.end());
    const int reach = static_cast<int>(weights.size() / 2);
    const int width = image.width();
    const int height = image.height();
    const int channels = width * 4;
    std::vector<const std::uint16_t*> lines(weights.size());

    // Across: each row widened to 16-bit channels, its end pixels repeated as far as the
    // blur reaches; the line of weight k is the row shifted by k pixels.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(width + 2 * reach) * 4);
    for (int y = 0; y < height; ++y) {
        uchar* pixels = image.scanLine(y);
        for (int i = 0; i < width + 2 * reach; ++i) {
            const uchar* pixel = pixels + std::ptrdiff_t(std::clamp(i - reach, 0, width - 1)) * 4;
            std::copy_n(pixel, 4, row.begin() + std::ptrdiff_t(i) * 4);
        }
        for (std::size_t k = 0; k < weights.size(); ++k)
            lines[k] = row.data() + k * 4;
        weighTogether(lines, weights, channels, pixels);
    }

    // Down: the whole image widened, the lines of each row the rows around it, the edge
    // rows repeated.
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(height) * std::size_t(channels));
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), channels, wide.begin() + std::ptrdiff_t(y) * channels);
    for (int y = 0; y < height; ++y) {
        for (std::size_t k = 0; k < weights.size(); ++k) {
            const int from = std::clamp(y + int(k) - reach, 0, height - 1);
            lines[k] = wide.data() + std::ptrdiff_t(from) * channels;
        }
        weighTogether(lines, weights, channels, image.scanLine(y));
    }
}

} // namespace BackdropBlur
