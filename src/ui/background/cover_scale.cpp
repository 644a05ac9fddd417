#include "ui/background/cover_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZYKVORN_COVER_SCALE_SSE2
#endif

namespace {

// Where output position i samples: the source pixel at `index` and the one after it,
// the second weighted `weight` of 256. Past the source's edges the edge pixel holds.
struct Tap {
    int index;
    int weight;
};

Tap tapAt(qreal origin, qreal step, int i, int sourceLength)
{
    const qreal position = origin + (i + 0.5) * step - 0.5;
    if (position <= 0)
        return {0, 0};
    if (position >= sourceLength - 1)
        return {sourceLength - 1, 0};
    const int index = int(position);
    const int weight = int((position - index) * 256);
    return {index, weight};
}

// One output row's vertical mix of two source rows, channel by channel, with one more
// pixel repeating the last so that every column's pair of pixels can be read at once.
void mixRows(const uchar* top, const uchar* bottom, int weight, int width, std::uint16_t* mixed)
{
    const int keep = 256 - weight;
    int i = 0;
#ifdef ZYKVORN_COVER_SCALE_SSE2
    // Sixteen channels at a time in 16-bit lanes: 255 × 256 + 128 still fits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i keepFactor = _mm_set1_epi16(short(keep));
    const __m128i weightFactor = _mm_set1_epi16(short(weight));
    const __m128i rounding = _mm_set1_epi16(128);
    for (; i + 16 <= width * 4; i += 16) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        const auto mix = [&](__m128i a, __m128i b) {
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, keepFactor), _mm_mullo_epi16(b, weightFactor));
            return _mm_srli_epi16(_mm_add_epi16(sum, rounding), 8);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + i),
                         mix(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + i + 8),
                         mix(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero)));
    }
#endif
    for (; i < width * 4; ++i)
        mixed[i] = static_cast<std::uint16_t>((top[i] * keep + bottom[i] * weight + 128) >> 8);
    std::memcpy(mixed + width * 4, mixed + (width - 1) * 4, 4 * sizeof(std::uint16_t));
}

// Each output pixel from its pair of mixed pixels. Both pixels of a pair are read at once,
// four 16-bit channels each, multiplied by their weights (keep × 4, weight × 4, prepared
// once per column) and the halves added: the weights add up to 256, so every sum stays
// within 16 bits.
void mixColumns(const std::uint16_t* mixed, const std::vector<Tap>& taps, const std::vector<std::uint16_t>& weights,
                uchar* out)
{
    const int width = int(taps.size());
    int x = 0;
#ifdef ZYKVORN_COVER_SCALE_SSE2
    const __m128i rounding = _mm_set1_epi16(128);
    const auto column = [&](int at) {
        const __m128i pair =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + 4 * taps[std::size_t(at)].index));
        const __m128i factors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights.data() + 8 * at));
        const __m128i products = _mm_mullo_epi16(pair, factors);
        return _mm_add_epi16(products, _mm_srli_si128(products, 8));
    };
    const auto finish = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), rounding), 8);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i first = finish(column(x), column(x + 1));
        const __m128i second = finish(column(x + 2), column(x + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(first, second));
    }
#else
    (void)weights;
#endif
    for (; x < width; ++x) {
        const Tap tap = taps[std::size_t(x)];
        const std::uint16_t* pair = mixed + 4 * tap.index;
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] =
                static_cast<uchar>((pair[c] * (256 - tap.weight) + pair[4 + c] * tap.weight + 128) >> 8);
    }
}

} // namespace

bool scaleOnto(const QImage& source, const QRectF& from, QImage& target)
{
    if (source.format() != QImage::Format_RGB32 || target.format() != QImage::Format_RGB32 ||
        source.isNull() || target.isNull() || from.isEmpty() ||
        !QRectF(source.rect()).adjusted(-0.01, -0.01, 0.01, 0.01).contains(from))
        return false;
    const int width = source.width();
    const int height = source.height();
    const int outWidth = target.width();
    const int outHeight = target.height();
    std::vector<Tap> columns(static_cast<std::size_t>(outWidth));
    for (int x = 0; x < outWidth; ++x)
        columns[std::size_t(x)] = tapAt(from.left(), from.width() / outWidth, x, width);
    // The 16-bit mix holds values up to 255, so the products of the column step stay
    // within 16 bits.
    std::vector<std::uint16_t> mixed(std::size_t(width + 1) * 4);
    std::vector<std::uint16_t> weights(std::size_t(outWidth) * 8);
    for (int x = 0; x < outWidth; ++x) {
        const int weight = columns[std::size_t(x)].weight;
        std::fill_n(weights.begin() + 8 * x, 4, std::uint16_t(256 - weight));
        std::fill_n(weights.begin() + 8 * x + 4, 4, std::uint16_t(weight));
    }
    const qreal rowStep = from.height() / outHeight;
    for (int y = 0; y < outHeight; ++y) {
        const Tap row = tapAt(from.top(), rowStep, y, height);
        const int below = std::min(row.index + 1, height - 1);
        mixRows(source.constScanLine(row.index), source.constScanLine(below), row.weight, width, mixed.data());
        mixColumns(mixed.data(), columns, weights, target.scanLine(y));
    }
    return true;
}
