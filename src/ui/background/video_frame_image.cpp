#include "ui/background/video_frame_image.h"
#include "ui/vector_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>


namespace {

// Where the luma and the two chroma samples of a YUV 4:2:0 frame lie.
struct Planes {
    const uchar* y = nullptr;
    const uchar* u = nullptr;
    const uchar* v = nullptr;
    int yStride = 0;
    int chromaStride = 0;
    int chromaStep = 1; // 2 where U and V are interleaved
};

bool planesOf(const QVideoFrame& frame, Planes* planes)
{
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12: {
        const bool swapped = frame.pixelFormat() == QVideoFrameFormat::Format_YV12;
        planes->u = frame.bits(swapped ? 2 : 1);
        planes->v = frame.bits(swapped ? 1 : 2);
        planes->chromaStep = 1;
        break;
    }
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21: {
        const bool swapped = frame.pixelFormat() == QVideoFrameFormat::Format_NV21;
        planes->u = frame.bits(1) + (swapped ? 1 : 0);
        planes->v = frame.bits(1) + (swapped ? 0 : 1);
        planes->chromaStep = 2;
        break;
    }
    default:
        return false;
    }
    planes->y = frame.bits(0);
    planes->yStride = frame.bytesPerLine(0);
    planes->chromaStride = frame.bytesPerLine(1);
    return planes->y && planes->u && planes->v;
}

// Y'CbCr to R'G'B' in fixed point (1 = 256) for the frame's matrix and range: what one
// step of luma gives each channel, the luma of black, and each chroma value's share of the
// channels it feeds.
struct Matrix {
    int luma;
    int lumaOffset;
    int redFromV;
    int greenFromU;
    int greenFromV;
    int blueFromU;
};

Matrix matrixOf(const QVideoFrameFormat& format)
{
    // Decoders mark standard definition as BT.601; everything else we may meet is
    // decoded with the BT.709 weights.
    const bool bt601 = format.colorSpace() == QVideoFrameFormat::ColorSpace_BT601;
    const double kr = bt601 ? 0.299 : 0.2126;
    const double kb = bt601 ? 0.114 : 0.0722;
    const double kg = 1 - kr - kb;
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    const double lumaScale = full ? 1.0 : 255.0 / 219.0;
    const double chromaScale = full ? 1.0 : 255.0 / 224.0;
    return {
        int(std::lround(256 * lumaScale)),
        full ? 0 : 16,
        int(std::lround(256 * chromaScale * 2 * (1 - kr))),
        int(std::lround(256 * chromaScale * 2 * (1 - kb) * kb / kg)),
        int(std::lround(256 * chromaScale * 2 * (1 - kr) * kr / kg)),
        int(std::lround(256 * chromaScale * 2 * (1 - kb))),
    };
}

// The matrix as tables: each luma value and each chroma value's share of each channel is
// looked up instead of multiplied, and the sum is clamped through a table too; they are a
// few kilobytes against a hundred thousand pixels a frame. They do the whole conversion
// where there are no vector instructions, and the end of a row the vector code leaves.
class Conversion {
public:
    Conversion(const Matrix& matrix, const ChannelTone* tone)
    {
        for (int i = 0; i < 256; ++i) {
            const int centred = i - 128;
            m_luma[i] = (i - matrix.lumaOffset) * matrix.luma + 128;
            m_red[i] = matrix.redFromV * centred;
            m_greenFromU[i] = -matrix.greenFromU * centred;
            m_greenFromV[i] = -matrix.greenFromV * centred;
            m_blue[i] = matrix.blueFromU * centred;
        }
        for (int i = 0; i < kClampSize; ++i) {
            const int value = std::clamp(i - kClampOffset, 0, 255);
            m_clamp[i] = tone ? (*tone)[value] : uchar(value);
        }
    }

    struct Chroma {
        int red;
        int green;
        int blue;
    };
    Chroma chroma(uchar u, uchar v) const { return {m_red[v], m_greenFromU[u] + m_greenFromV[v], m_blue[u]}; }

    // One pixel from its luma and the chroma terms of its sample.
    QRgb pixel(uchar y, const Chroma& c) const
    {
        const int l = m_luma[y];
        return qRgb(channel(l + c.red), channel(l + c.green), channel(l + c.blue));
    }

private:
    // A luma plus a chroma term lies between -2^17 and 2^18 for every matrix and range
    // here, so shifted down by 8 it falls well inside the table.
    static constexpr int kClampOffset = 1024;
    static constexpr int kClampSize = 2 * kClampOffset;
    uchar channel(int value) const { return m_clamp[(value >> 8) + kClampOffset]; }

    std::array<int, 256> m_luma{};
    std::array<int, 256> m_red{};
    std::array<int, 256> m_greenFromU{};
    std::array<int, 256> m_greenFromV{};
    std::array<int, 256> m_blue{};
    std::array<uchar, kClampSize> m_clamp{};
};

#ifdef ZYKVORN_SSE2
// A tone such as a grey veil painted over the video gives: the veil's own share `base`
// plus each value times `keep` / 255, rounded the way the painter blends, which is
// (p + (p >> 8) + 128) >> 8 for p = value × keep. Worked out sixteen channels at a time it
// costs a fraction of looking each one up; a tone is taken for a veil only when all its
// 256 values agree.
struct Veil {
    int base;
    int keep;

    // The painter's rounding in the form the vector code computes, which gives the same
    // integers: value × 257 is the byte repeated in 16 bits, the high half of its product
    // with 2 × keep is twice the kept share rounded down, and that halved, rounding up.
    int at(int value) const { return base + ((((value * 257 * 2 * keep) >> 16) + 1) >> 1); }
};

std::optional<Veil> veilOf(const ChannelTone* tone)
{
    if (!tone)
        return std::nullopt;
    // Black gives the veil's share alone, and white adds all that is kept.
    const Veil veil{(*tone)[0], (*tone)[255] - (*tone)[0]};
    if (veil.keep < 0)
        return std::nullopt;
    for (int i = 0; i < 256; ++i) {
        if (veil.at(i) != (*tone)[std::size_t(i)])
            return std::nullopt;
    }
    return veil;
}

// The same sums as the tables give, sixteen pixels at a time. A channel of a pixel is
// (luma × y + lumaBias) + (weightU × (u - 128) + weightV × (v - 128)), shifted down by 8,
// where lumaBias = 128 - lumaOffset × luma: the tables hold exactly these terms, so
// multiplying 16-bit pairs into 32-bit sums (every weight and value here fits in 16 bits)
// gives the same integers, and the two saturating packs clamp to 0..255 as the clamp
// table does.
class VectorConversion {
public:
    // vFirst: the frame interleaves its chroma V before U.
    VectorConversion(const Matrix& matrix, const ChannelTone* tone, bool vFirst)
        : m_luma(pair(matrix.luma, 128 - matrix.lumaOffset * matrix.luma))
        , m_red(chromaPair(0, matrix.redFromV, vFirst))
        , m_green(chromaPair(-matrix.greenFromU, -matrix.greenFromV, vFirst))
        , m_blue(chromaPair(matrix.blueFromU, 0, vFirst))
        , m_veil(veilOf(tone))
        , m_veilBase(_mm_set1_epi16(short(m_veil ? m_veil->base : 0)))
        , m_veilKeep(_mm_set1_epi16(short(m_veil ? 2 * m_veil->keep : 0)))
        , m_lookup(m_veil ? nullptr : tone)
    {
    }

    // Converts a row from its start sixteen pixels at a time and returns where the pixels
    // it left begin. The row's end is one more block overlapping the one before it, so
    // that no more than the last pixel of an odd row is left: a block starts on a pixel
    // that has a chroma sample of its own.
    int row(const uchar* luma, const uchar* u, const uchar* v, int chromaStep, int width, QRgb* out) const
    {
        if (width < kBlock)
            return 0;
        const int last = (width - kBlock) & ~1;
        const auto blockAt = [&](int x) {
            block(load(luma + x), chromaPairs(u, v, chromaStep, x / 2), out + x);
        };
        int x = 0;
#ifdef ZYKVORN_HAS_AVX2_STEPS
        if (VectorSteps::hasAvx2() && !m_lookup) {
            for (; x + 2 * kBlock <= last; x += 2 * kBlock)
                wideBlock(luma + x, u, v, chromaStep, x / 2, out + x);
        }
#endif
        for (; x < last; x += kBlock)
            blockAt(x);
        blockAt(last);
        return last + kBlock;
    }

private:
    static constexpr int kBlock = 16;

    // Twice as many lanes as one vector holds, or the two halves of sixteen pixels.
    struct Halves {
        __m128i low;
        __m128i high;
    };

    static __m128i pair(int first, int second)
    {
        const auto a = short(first);
        const auto b = short(second);
        return _mm_setr_epi16(a, b, a, b, a, b, a, b);
    }
    static __m128i chromaPair(int fromU, int fromV, bool vFirst)
    {
        return vFirst ? pair(fromV, fromU) : pair(fromU, fromV);
    }
    static __m128i load(const uchar* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

    // The eight chroma samples from `sample` on as byte pairs, in the order of the weights.
    static __m128i chromaPairs(const uchar* u, const uchar* v, int chromaStep, int sample)
    {
        if (chromaStep == 2)
            return load(std::min(u, v) + 2 * sample);
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + sample)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + sample)));
    }

    // Sixteen pixels from their luma values and the eight chroma pairs they share. The even
    // and the odd pixels are summed apart: each lines up with the chroma samples as they
    // come, one pixel a sample, and they are put back in order only when stored.
    void block(__m128i luma, __m128i pairs, QRgb* out) const
    {
        const __m128i zero = _mm_setzero_si128();
        // (u - 128, v - 128) in 16-bit lanes, samples 0-3 and 4-7.
        const __m128i centre = _mm_set1_epi16(128);
        const Halves chroma{_mm_sub_epi16(_mm_unpacklo_epi8(pairs, zero), centre),
                            _mm_sub_epi16(_mm_unpackhi_epi8(pairs, zero), centre)};
        // The luma terms of the even and of the odd pixels, each luma value beside a 1 so
        // that one multiply-add brings the bias along.
        const __m128i one = _mm_set1_epi16(1);
        const auto lumaTerms = [&](__m128i values) {
            return Halves{_mm_madd_epi16(_mm_unpacklo_epi16(values, one), m_luma),
                          _mm_madd_epi16(_mm_unpackhi_epi16(values, one), m_luma)};
        };
        const Halves even = lumaTerms(_mm_and_si128(luma, _mm_set1_epi16(0xFF)));
        const Halves odd = lumaTerms(_mm_srli_epi16(luma, 8));
        // One channel: its sixteen values as bytes, the even pixels' first.
        const auto channel = [&](__m128i weights) {
            const Halves terms{_mm_madd_epi16(chroma.low, weights), _mm_madd_epi16(chroma.high, weights)};
            const auto values = [&](const Halves& lumas) {
                return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lumas.low, terms.low), 8),
                                       _mm_srai_epi32(_mm_add_epi32(lumas.high, terms.high), 8));
            };
            return _mm_packus_epi16(values(even), values(odd));
        };
        __m128i red = channel(m_red);
        __m128i green = channel(m_green);
        __m128i blue = channel(m_blue);
        if (m_veil) {
            red = veiled(red);
            green = veiled(green);
            blue = veiled(blue);
        }
        // An RGB32 pixel lies in memory as blue, green, red and an opaque alpha. Pixels
        // 0, 2, 4, 6 come out beside 1, 3, 5, 7, and 8, 10, 12, 14 beside 9, 11, 13, 15.
        const __m128i opaque = _mm_set1_epi8(char(0xFF));
        const auto pixels = [&](__m128i blueGreen, __m128i redAlpha) {
            return Halves{_mm_unpacklo_epi16(blueGreen, redAlpha), _mm_unpackhi_epi16(blueGreen, redAlpha)};
        };
        const Halves evenPixels = pixels(_mm_unpacklo_epi8(blue, green), _mm_unpacklo_epi8(red, opaque));
        const Halves oddPixels = pixels(_mm_unpackhi_epi8(blue, green), _mm_unpackhi_epi8(red, opaque));
        auto* at = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(at, _mm_unpacklo_epi32(evenPixels.low, oddPixels.low));
        _mm_storeu_si128(at + 1, _mm_unpackhi_epi32(evenPixels.low, oddPixels.low));
        _mm_storeu_si128(at + 2, _mm_unpacklo_epi32(evenPixels.high, oddPixels.high));
        _mm_storeu_si128(at + 3, _mm_unpackhi_epi32(evenPixels.high, oddPixels.high));
        if (m_lookup) {
            for (int i = 0; i < kBlock; ++i)
                out[i] =
                    qRgb((*m_lookup)[qRed(out[i])], (*m_lookup)[qGreen(out[i])], (*m_lookup)[qBlue(out[i])]);
        }
    }

#ifdef ZYKVORN_HAS_AVX2_STEPS
    // block() for thirty-two pixels where the processor has AVX2: the same steps, each
    // half of the registers doing what one register does there (the lower half pixels 0
    // to 15, the upper 16 to 31), the halves put back in order when stored. Not for a
    // looked-up tone.
    ZYKVORN_AVX2 void wideBlock(const uchar* luma, const uchar* u, const uchar* v, int chromaStep, int sample,
                                QRgb* out) const
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lumas = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
        __m256i pairs;
        if (chromaStep == 2) {
            pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(std::min(u, v) + 2 * sample));
        } else {
            // Samples 0 to 7 paired in the lower half, 8 to 15 in the upper.
            const __m128i us = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + sample));
            const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + sample));
            pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(us, vs)),
                                            _mm_unpackhi_epi8(us, vs), 1);
        }
        const __m256i centre = _mm256_set1_epi16(128);
        const __m256i chromaLow = _mm256_sub_epi16(_mm256_unpacklo_epi8(pairs, zero), centre);
        const __m256i chromaHigh = _mm256_sub_epi16(_mm256_unpackhi_epi8(pairs, zero), centre);
        const __m256i one = _mm256_set1_epi16(1);
        const __m256i lumaWeights = _mm256_broadcastsi128_si256(m_luma);
        const __m256i evenValues = _mm256_and_si256(lumas, _mm256_set1_epi16(0xFF));
        const __m256i oddValues = _mm256_srli_epi16(lumas, 8);
        const __m256i evenLow = _mm256_madd_epi16(_mm256_unpacklo_epi16(evenValues, one), lumaWeights);
        const __m256i evenHigh = _mm256_madd_epi16(_mm256_unpackhi_epi16(evenValues, one), lumaWeights);
        const __m256i oddLow = _mm256_madd_epi16(_mm256_unpacklo_epi16(oddValues, one), lumaWeights);
        const __m256i oddHigh = _mm256_madd_epi16(_mm256_unpackhi_epi16(oddValues, one), lumaWeights);
        __m256i channels[3];
        const __m128i weights[3] = {m_red, m_green, m_blue};
        for (int c = 0; c < 3; ++c) {
            const __m256i w = _mm256_broadcastsi128_si256(weights[c]);
            const __m256i termsLow = _mm256_madd_epi16(chromaLow, w);
            const __m256i termsHigh = _mm256_madd_epi16(chromaHigh, w);
            const __m256i even =
                _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(evenLow, termsLow), 8),
                                   _mm256_srai_epi32(_mm256_add_epi32(evenHigh, termsHigh), 8));
            const __m256i odd = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(oddLow, termsLow), 8),
                                                   _mm256_srai_epi32(_mm256_add_epi32(oddHigh, termsHigh), 8));
            channels[c] = _mm256_packus_epi16(even, odd);
            if (m_veil) {
                const __m256i keep = _mm256_broadcastsi128_si256(m_veilKeep);
                const __m256i base = _mm256_broadcastsi128_si256(m_veilBase);
                const __m256i low = _mm256_unpacklo_epi8(channels[c], channels[c]);
                const __m256i high = _mm256_unpackhi_epi8(channels[c], channels[c]);
                channels[c] = _mm256_packus_epi16(
                    _mm256_add_epi16(_mm256_avg_epu16(_mm256_mulhi_epu16(low, keep), zero), base),
                    _mm256_add_epi16(_mm256_avg_epu16(_mm256_mulhi_epu16(high, keep), zero), base));
            }
        }
        const __m256i opaque = _mm256_set1_epi8(char(0xFF));
        const __m256i evenBlueGreen = _mm256_unpacklo_epi8(channels[2], channels[1]);
        const __m256i evenRedAlpha = _mm256_unpacklo_epi8(channels[0], opaque);
        const __m256i oddBlueGreen = _mm256_unpackhi_epi8(channels[2], channels[1]);
        const __m256i oddRedAlpha = _mm256_unpackhi_epi8(channels[0], opaque);
        const __m256i evenPixelsLow = _mm256_unpacklo_epi16(evenBlueGreen, evenRedAlpha);
        const __m256i evenPixelsHigh = _mm256_unpackhi_epi16(evenBlueGreen, evenRedAlpha);
        const __m256i oddPixelsLow = _mm256_unpacklo_epi16(oddBlueGreen, oddRedAlpha);
        const __m256i oddPixelsHigh = _mm256_unpackhi_epi16(oddBlueGreen, oddRedAlpha);
        // Per half: pixels 0-3, 4-7, 8-11, 12-15 of its sixteen.
        const __m256i quarters[4] = {_mm256_unpacklo_epi32(evenPixelsLow, oddPixelsLow),
                                     _mm256_unpackhi_epi32(evenPixelsLow, oddPixelsLow),
                                     _mm256_unpacklo_epi32(evenPixelsHigh, oddPixelsHigh),
                                     _mm256_unpackhi_epi32(evenPixelsHigh, oddPixelsHigh)};
        auto* at = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(at, _mm256_permute2x128_si256(quarters[0], quarters[1], 0x20));
        _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(quarters[2], quarters[3], 0x20));
        _mm256_storeu_si256(at + 2, _mm256_permute2x128_si256(quarters[0], quarters[1], 0x31));
        _mm256_storeu_si256(at + 3, _mm256_permute2x128_si256(quarters[2], quarters[3], 0x31));
    }
#endif

    // Veil::at on sixteen channel values in 16-bit lanes.
    __m128i veiled(__m128i channel) const
    {
        const __m128i zero = _mm_setzero_si128();
        const auto at = [&](__m128i repeated) {
            const __m128i share = _mm_avg_epu16(_mm_mulhi_epu16(repeated, m_veilKeep), zero);
            return _mm_add_epi16(share, m_veilBase);
        };
        return _mm_packus_epi16(at(_mm_unpacklo_epi8(channel, channel)),
                                at(_mm_unpackhi_epi8(channel, channel)));
    }

    __m128i m_luma;
    __m128i m_red;
    __m128i m_green;
    __m128i m_blue;
    // A tone is worked out as a veil where it is one, else looked up.
    std::optional<Veil> m_veil;
    __m128i m_veilBase;
    __m128i m_veilKeep; // twice what the veil keeps
    const ChannelTone* m_lookup;
};
#endif

// Whether the vector code may take its share of each row; the tables alone give the
// pixels it has to match.
enum class Path { Vectors, TablesOnly };

// The frame at its own size: each pixel from its luma and the chroma sample of its 2 × 2
// block. The chroma terms are worked out once per sample and used by the two pixels of
// each row that share it. The vector code takes each row as far as it can, the tables
// the rest.
QImage convertPlanar(const QVideoFrame& frame, const Planes& planes, const ChannelTone* tone, Path path,
                     QImage reuse)
{
    const QSize size = frame.size();
    const Matrix matrix = matrixOf(frame.surfaceFormat());
    const Conversion convert(matrix, tone);
#ifdef ZYKVORN_SSE2
    std::optional<VectorConversion> vector;
    if (path == Path::Vectors)
        vector.emplace(matrix, tone, planes.chromaStep == 2 && planes.v < planes.u);
#else
    Q_UNUSED(path);
#endif
    const int width = size.width();
    // A frame a twenty-fourth of a second after the last: its image's pixels are written
    // over rather than allocated anew, when nobody else holds them.
    QImage image = std::move(reuse);
    if (image.size() != size || image.format() != QImage::Format_RGB32 || !image.isDetached())
        image = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* luma = planes.y + std::ptrdiff_t(y) * planes.yStride;
        const std::ptrdiff_t chromaRow = std::ptrdiff_t(y / 2) * planes.chromaStride;
        const uchar* u = planes.u + chromaRow;
        const uchar* v = planes.v + chromaRow;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        int x = 0;
#ifdef ZYKVORN_SSE2
        if (vector)
            x = vector->row(luma, u, v, planes.chromaStep, width, out);
#endif
        for (; x < width; x += 2) {
            const std::ptrdiff_t at = std::ptrdiff_t(x / 2) * planes.chromaStep;
            const Conversion::Chroma chroma = convert.chroma(u[at], v[at]);
            out[x] = convert.pixel(luma[x], chroma);
            if (x + 1 < width)
                out[x + 1] = convert.pixel(luma[x + 1], chroma);
        }
    }
    return image;
}

QImage frameImage(const QVideoFrame& frame, const ChannelTone* tone, Path path, QImage reuse = {})
{
    if (!frame.isValid() || frame.size().isEmpty())
        return {};
    QVideoFrame mapped(frame);
    if (mapped.map(QVideoFrame::ReadOnly)) {
        Planes planes;
        const bool ours = planesOf(mapped, &planes);
        QImage image = ours ? convertPlanar(mapped, planes, tone, path, std::move(reuse)) : QImage();
        mapped.unmap();
        if (ours)
            return image;
    }
    QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
    if (tone) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((*tone)[qRed(line[x])], (*tone)[qGreen(line[x])], (*tone)[qBlue(line[x])]);
        }
    }
    return image;
}

} // namespace

QImage videoFrameImage(const QVideoFrame& frame, const ChannelTone* tone, QImage reuse)
{
    return frameImage(frame, tone, Path::Vectors, std::move(reuse));
}

QImage detail::scalarVideoFrameImage(const QVideoFrame& frame, const ChannelTone* tone)
{
    return frameImage(frame, tone, Path::TablesOnly);
}
