#include "ui/background/cover_scale.h"
#include "ui/vector_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Where output position i samples: the source pixel at `index` and the one after it,
// the second weighted `weight` of 256. Past the source's edges the edge pixel holds.
struct Tap {
    int index;
    int weight;
};

// Four neighbouring output columns that read no more than four neighbouring source
// pixels from base on, as where the output is larger than the source: one 16-byte load
// holds every pixel they read, and a byte shuffle puts each column's pair in place,
// widened to 16 bits, instead of a load per column. The first two columns lie in the
// lower half of a 32-byte register, the other two in the upper.
struct ColumnGroup {
    int base;
    uchar left[32];
    uchar right[32];
    std::uint16_t keep[16];
    std::uint16_t weight[16];
};

// The output columns of a row: their taps, each one's weights as the vector steps take
// them (keep × 4, weight × 4), and the leading columns in groups of four where they fit.
struct Columns {
    std::vector<Tap> taps;
    std::vector<std::uint16_t> weights;
    std::vector<ColumnGroup> groups;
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

#ifdef ZYKVORN_HAS_AVX2_STEPS
using VectorSteps::hasAvx2;

// Two columns' sums: each column's pair of pixels in one half of the register, multiplied
// by its weights and the pair's halves added.
ZYKVORN_AVX2 inline __m256i twoColumns(const uchar* row, const Tap* taps, const std::uint16_t* weights,
                                       int at)
{
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * taps[at].index));
    const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * taps[at + 1].index));
    const __m256i both = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(first, second));
    const __m256i factors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * at));
    const __m256i products = _mm256_mullo_epi16(both, factors);
    return _mm256_add_epi16(products, _mm256_srli_si256(products, 8));
}

// scaleRow's vector step for four columns at a time; returns how many columns it did. The
// same integers as the narrower code.
ZYKVORN_AVX2 int scaleRowWide(const uchar* row, const Tap* taps, const std::uint16_t* weights, int from,
                              int width, std::uint16_t* out)
{
    const __m256i rounding = _mm256_set1_epi16(128);
    int x = from;
    for (; x + 4 <= width; x += 4) {
        // Columns x, x + 2 | x + 1, x + 3, put in order.
        const __m256i sums = _mm256_permute4x64_epi64(
            _mm256_unpacklo_epi64(twoColumns(row, taps, weights, x), twoColumns(row, taps, weights, x + 2)),
            0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_srli_epi16(_mm256_add_epi16(sums, rounding), 8));
    }
    return x;
}

// scaleRow's step for the grouped columns; returns how many columns it did.
ZYKVORN_AVX2 int scaleRowGrouped(const uchar* row, const ColumnGroup* groups, int count, std::uint16_t* out)
{
    const __m256i rounding = _mm256_set1_epi16(128);
    for (int g = 0; g < count; ++g) {
        const ColumnGroup& group = groups[g];
        const __m256i pixels = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * group.base)));
        const __m256i left =
            _mm256_shuffle_epi8(pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.left)));
        const __m256i right =
            _mm256_shuffle_epi8(pixels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.right)));
        const __m256i sum = _mm256_add_epi16(
            _mm256_mullo_epi16(left, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.keep))),
            _mm256_mullo_epi16(right, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.weight))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * g),
                            _mm256_srli_epi16(_mm256_add_epi16(sum, rounding), 8));
    }
    return 4 * count;
}

ZYKVORN_AVX2 inline __m256i mixSixteen(const std::uint16_t* top, const std::uint16_t* bottom, __m256i keep,
                                       __m256i weight)
{
    const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(upper, keep), _mm256_mullo_epi16(lower, weight));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// mixRows' vector step for thirty-two channels at a time; returns how many it did.
ZYKVORN_AVX2 int mixRowsWide(const std::uint16_t* top, const std::uint16_t* bottom, int weight, int channels,
                             uchar* out)
{
    const __m256i keepFactor = _mm256_set1_epi16(short(256 - weight));
    const __m256i weightFactor = _mm256_set1_epi16(short(weight));
    int i = 0;
    for (; i + 32 <= channels; i += 32) {
        // The pack works within each half: its quarters are put back in order.
        const __m256i packed =
            _mm256_packus_epi16(mixSixteen(top + i, bottom + i, keepFactor, weightFactor),
                                mixSixteen(top + i + 16, bottom + i + 16, keepFactor, weightFactor));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}
#endif

// One source row scaled across: each output pixel from its pair of source pixels. Both
// pixels of a pair are read at once, widened to 16-bit channels, multiplied by their
// weights (keep × 4, weight × 4, prepared once per column) and the halves added: the
// weights add up to 256, so every sum stays within 16 bits. Every pair lies within the
// row (see pairTaps).
void scaleRow(const uchar* row, const Columns& columns, std::uint16_t* out)
{
    const std::vector<Tap>& taps = columns.taps;
    const std::vector<std::uint16_t>& weights = columns.weights;
    const int width = int(taps.size());
    int x = 0;
#ifdef ZYKVORN_HAS_AVX2_STEPS
    if (hasAvx2()) {
        x = scaleRowGrouped(row, columns.groups.data(), int(columns.groups.size()), out);
        x = scaleRowWide(row, taps.data(), weights.data(), x, width, out);
    }
#endif
#ifdef ZYKVORN_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i rounding = _mm_set1_epi16(128);
    const auto column = [&](int at) {
        const __m128i pair = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * taps[std::size_t(at)].index)), zero);
        const __m128i factors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights.data() + 8 * at));
        const __m128i products = _mm_mullo_epi16(pair, factors);
        return _mm_add_epi16(products, _mm_srli_si128(products, 8));
    };
    for (; x + 2 <= width; x += 2) {
        const __m128i both = _mm_unpacklo_epi64(column(x), column(x + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_srli_epi16(_mm_add_epi16(both, rounding), 8));
    }
#else
    (void)weights;
#endif
    for (; x < width; ++x) {
        const Tap tap = taps[std::size_t(x)];
        const uchar* pair = row + 4 * tap.index;
        for (int c = 0; c < 4; ++c)
            out[4 * x + c] = static_cast<std::uint16_t>(
                (pair[c] * (256 - tap.weight) + pair[4 + c] * tap.weight + 128) >> 8);
    }
}

// One output row: the vertical mix of the two scaled rows around it.
void mixRows(const std::uint16_t* top, const std::uint16_t* bottom, int weight, int width, uchar* out)
{
    const int keep = 256 - weight;
    const int channels = width * 4;
    int i = 0;
#ifdef ZYKVORN_HAS_AVX2_STEPS
    if (hasAvx2())
        i = mixRowsWide(top, bottom, weight, channels, out);
#endif
#ifdef ZYKVORN_SSE2
    // Sixteen channels at a time: 255 × 256 + 128 still fits in a 16-bit lane.
    const __m128i keepFactor = _mm_set1_epi16(short(keep));
    const __m128i weightFactor = _mm_set1_epi16(short(weight));
    const __m128i rounding = _mm_set1_epi16(128);
    const auto mix = [&](int at) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + at));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + at));
        const __m128i sum =
            _mm_add_epi16(_mm_mullo_epi16(upper, keepFactor), _mm_mullo_epi16(lower, weightFactor));
        return _mm_srli_epi16(_mm_add_epi16(sum, rounding), 8);
    };
    for (; i + 16 <= channels; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(mix(i), mix(i + 8)));
#endif
    for (; i < channels; ++i)
        out[i] = static_cast<uchar>((top[i] * keep + bottom[i] * weight + 128) >> 8);
}

// The source rows scaled across, kept while the output rows between them are mixed: every
// source row is scaled once, however many output rows it lies under.
class ScaledRows {
public:
    ScaledRows(const QImage& source, const Columns& columns)
        : m_source(source)
        , m_columns(columns)
    {
        for (Slot& slot : m_slots)
            slot.channels.resize(columns.taps.size() * 4);
        // A row of one pixel has no pair within it: that pixel is read twice.
        if (source.width() < 2)
            m_padded.resize(2);
    }

    // The scaled rows top and bottom; the rows kept from before that are neither give way.
    std::pair<const std::uint16_t*, const std::uint16_t*> rows(int top, int bottom)
    {
        Slot& upper = slotFor(top, bottom);
        Slot& lower = slotFor(bottom, top);
        return {upper.channels.data(), lower.channels.data()};
    }

private:
    struct Slot {
        int index = -1;
        std::vector<std::uint16_t> channels;
    };
    const QImage& m_source;
    const Columns& m_columns;
    std::vector<QRgb> m_padded;
    Slot m_slots[2];

    Slot& slotFor(int index, int kept)
    {
        for (Slot& slot : m_slots) {
            if (slot.index == index)
                return slot;
        }
        Slot& slot = m_slots[0].index == kept ? m_slots[1] : m_slots[0];
        const auto* pixels = reinterpret_cast<const QRgb*>(m_source.constScanLine(index));
        if (!m_padded.empty()) {
            m_padded[0] = m_padded[1] = pixels[0];
            pixels = m_padded.data();
        }
        scaleRow(reinterpret_cast<const uchar*>(pixels), m_columns, slot.channels.data());
        slot.index = index;
        return slot;
    }
};

// The column taps made to read within the row: a column on the last pixel takes it as the
// second of the pair before it, weighted whole — the same sum, (p × 256 + 128) >> 8 = p —
// so that no row needs a copy with its last pixel repeated.
void pairTaps(std::vector<Tap>& taps, int sourceWidth)
{
    if (sourceWidth < 2)
        return;
    for (Tap& tap : taps) {
        if (tap.index >= sourceWidth - 1)
            tap = {sourceWidth - 2, 256};
    }
}

// The leading columns in groups, as many as fit: with the vector step that takes them.
std::vector<ColumnGroup> groupColumns(const std::vector<Tap>& taps, int sourceWidth)
{
    std::vector<ColumnGroup> groups;
#ifdef ZYKVORN_HAS_AVX2_STEPS
    if (!hasAvx2())
        return groups;
    for (std::size_t x = 0; x + 4 <= taps.size(); x += 4) {
        ColumnGroup group{};
        group.base = taps[x].index;
        // The load of four pixels stays within the row.
        if (group.base + 3 > sourceWidth - 1)
            break;
        for (std::size_t i = 0; i < 4; ++i) {
            const Tap tap = taps[x + i];
            const int offset = tap.index - group.base;
            // Each column reads its pixel and the next: both among the four.
            if (offset < 0 || offset > 2)
                return groups;
            for (std::size_t c = 0; c < 4; ++c) {
                // Bytes at 0x80 come out as zero: the high halves of the 16-bit channels.
                const std::size_t at = 8 * i + 2 * c;
                group.left[at] = uchar(4 * offset + int(c));
                group.left[at + 1] = 0x80;
                group.right[at] = uchar(4 * (offset + 1) + int(c));
                group.right[at + 1] = 0x80;
                group.keep[4 * i + c] = std::uint16_t(256 - tap.weight);
                group.weight[4 * i + c] = std::uint16_t(tap.weight);
            }
        }
        groups.push_back(group);
    }
#else
    (void)taps;
    (void)sourceWidth;
#endif
    return groups;
}

// What the columns of a scaling depend on.
struct ColumnsKey {
    qreal origin;
    qreal step;
    int partLeft;
    int outWidth;
    int sourceWidth;
    bool operator==(const ColumnsKey& other) const
    {
        return origin == other.origin && step == other.step && partLeft == other.partLeft &&
               outWidth == other.outWidth && sourceWidth == other.sourceWidth;
    }
};

// The columns of the last few scalings, kept for the next ones alike: the same parts of
// the frame are scaled again with every frame, and working their columns out anew each
// time cost a seventh of the scaling itself.
const Columns& columnsFor(const ColumnsKey& key)
{
    struct Kept {
        ColumnsKey key{};
        bool made = false;
        Columns columns;
    };
    constexpr std::size_t kKept = 4;
    thread_local std::vector<Kept> kept(kKept);
    thread_local std::size_t next = 0;
    for (const Kept& entry : kept) {
        if (entry.made && entry.key == key)
            return entry.columns;
    }
    Kept& entry = kept[next];
    next = (next + 1) % kKept;
    entry.key = key;
    entry.made = true;
    Columns& columns = entry.columns;
    const auto count = static_cast<std::size_t>(key.outWidth);
    columns.taps.resize(count);
    for (std::size_t x = 0; x < count; ++x)
        columns.taps[x] = tapAt(key.origin, key.step, key.partLeft + int(x), key.sourceWidth);
    pairTaps(columns.taps, key.sourceWidth);
    columns.weights.resize(count * 8);
    for (std::size_t x = 0; x < count; ++x) {
        const int weight = columns.taps[x].weight;
        std::fill_n(columns.weights.begin() + std::ptrdiff_t(8 * x), 4, std::uint16_t(256 - weight));
        std::fill_n(columns.weights.begin() + std::ptrdiff_t(8 * x + 4), 4, std::uint16_t(weight));
    }
    columns.groups = groupColumns(columns.taps, key.sourceWidth);
    return columns;
}

bool scalable(const QImage& source, const QRectF& from, QSize whole, const QRect& part)
{
    return source.format() == QImage::Format_RGB32 && !source.isNull() && !from.isEmpty() &&
           !whole.isEmpty() && !part.isEmpty() && QRect(QPoint(), whole).contains(part) &&
           QRectF(source.rect()).adjusted(-0.01, -0.01, 0.01, 0.01).contains(from);
}

} // namespace

bool scalePart(const QImage& source, const QRectF& from, QSize whole, const QRect& part, uchar* out,
               qsizetype stride)
{
    if (!scalable(source, from, whole, part) || !out)
        return false;
    const int width = source.width();
    const int height = source.height();
    const int outWidth = part.width();
    const Columns& columns = columnsFor({from.left(), from.width() / whole.width(), part.left(), outWidth, width});
    ScaledRows scaled(source, columns);
    const qreal rowStep = from.height() / whole.height();
    for (int y = 0; y < part.height(); ++y) {
        const Tap row = tapAt(from.top(), rowStep, part.top() + y, height);
        const int below = std::min(row.index + 1, height - 1);
        const auto [top, bottom] = scaled.rows(row.index, below);
        mixRows(top, bottom, row.weight, outWidth, out + y * stride);
    }
    return true;
}

bool scaleOnto(const QImage& source, const QRectF& from, QImage& target)
{
    if (target.format() != QImage::Format_RGB32 || target.isNull())
        return false;
    // Checked before the target is detached from whoever shares it.
    if (!scalable(source, from, target.size(), target.rect()))
        return false;
    return scalePart(source, from, target.size(), target.rect(), target.bits(), target.bytesPerLine());
}
