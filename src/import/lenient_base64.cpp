/*
 * Decodes Base64 in one pass over the text, accepting both alphabets, percent escapes and missing
 * padding. A 128-entry table, built at compile time, maps each ASCII character to its sextet or to
 * a padding, white-space or invalid mark. decode() gathers sextets four at a time into three bytes
 * and finishes a short last quantum by hand.
 */
#include "import/lenient_base64.h"

#include "import/percent_encoding.h"

#include <array>

namespace LenientBase64 {

namespace {

// These marks lie outside 0..63, so none of them can be taken for a sextet.
constexpr int padding = 64;
constexpr int whiteSpace = 65;
constexpr int invalid = -1;

constexpr std::array<int, 128> makeTable()
{
    std::array<int, 128> table{};
    for (int& entry : table)
        entry = invalid;
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = i;
        table['a' + i] = 26 + i;
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = 52 + i;
    table['+'] = 62;
    table['-'] = 62;
    table['/'] = 63;
    table['_'] = 63;
    table['='] = padding;
    for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        table[static_cast<unsigned char>(c)] = whiteSpace;
    return table;
}

constexpr std::array<int, 128> table = makeTable();

} // namespace

std::optional<QByteArray> decode(QStringView text, bool skipWhiteSpace)
{
    // Reserves three bytes per four characters plus room for a short last quantum. For example, 10
    // characters reserve 9 bytes; the buffer is cut to what was written at the end.
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    char* write = out.data();
    quint32 accumulator = 0;
    int collected = 0; // sextets in the current quantum
    int paddingSeen = 0;

    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = data[i];
        const bool escaped = c == '%';
        if (escaped) {
            // An escape needs two hex digits after "%". "%2B" becomes "+" and then counts as 62,
            // while a truncated or non-hex escape rejects the whole text.
            if (i + 2 >= size || PercentEncoding::hexValue(data[i + 1]) < 0 ||
                PercentEncoding::hexValue(data[i + 2]) < 0)
                return std::nullopt;
            c = static_cast<char16_t>(PercentEncoding::hexValue(data[i + 1]) * 16 +
                                      PercentEncoding::hexValue(data[i + 2]));
            i += 2;
        }
        int value = c < 128 ? table[c] : invalid;
        if (value == invalid && c >= 128 && QChar::isSpace(c))
            value = whiteSpace;
        if (value == whiteSpace) {
            // Only white space written as such is left out; an escaped one is no Base64.
            if (skipWhiteSpace && !escaped)
                continue;
            return std::nullopt;
        }
        if (value == invalid)
            return std::nullopt;
        if (value == padding) {
            ++paddingSeen;
            continue;
        }
        // Padding is counted rather than ended on at once, so any sextet after an "=" rejects the
        // text.
        if (paddingSeen > 0)
            return std::nullopt; // data after "="
        accumulator = (accumulator << 6) | static_cast<quint32>(value);
        if (++collected == 4) {
            *write++ = char((accumulator >> 16) & 0xFF);
            *write++ = char((accumulator >> 8) & 0xFF);
            *write++ = char(accumulator & 0xFF);
            accumulator = 0;
            collected = 0;
        }
    }

    // The last quantum: two or three sextets with at most the "=" that complete it.
    switch (collected) {
    case 0:
        if (paddingSeen > 0)
            return std::nullopt;
        break;
    // Two sextets carry one byte in the top 8 of their 12 bits, hence the shift by 4.
    case 2:
        if (paddingSeen > 2)
            return std::nullopt;
        *write++ = char((accumulator >> 4) & 0xFF);
        break;
    // Three sextets carry two bytes in the top 16 of their 18 bits, hence the shifts by 10 and 2.
    case 3:
        if (paddingSeen > 1)
            return std::nullopt;
        *write++ = char((accumulator >> 10) & 0xFF);
        *write++ = char((accumulator >> 2) & 0xFF);
        break;
    // A single leftover sextet holds no whole byte, so the text is refused.
    default:
        return std::nullopt;
    }
    out.truncate(write - out.constData());
    return out;
}

} // namespace LenientBase64
