/*
 * Reads and writes percent-escapes. Both decoders share one private decode, which turns each
 * escape into a raw byte, copies the text between escapes as UTF-8, and has StrictUtf8 check the
 * whole byte string. encodeLenientPart uses the same escape test and the character classes below
 * to choose which characters pass unchanged.
 */
#include "import/percent_encoding.h"

#include "import/strict_utf8.h"

namespace PercentEncoding {

namespace {

bool escapeAt(QStringView text, qsizetype i)
{
    // Both digits must lie inside the text: for "a%4" at i = 1, i + 2 equals the size, so it is no
    // escape.
    return text[i] == u'%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

std::optional<QString> decode(QStringView text, bool plusAsSpace, bool strict)
{
    const bool hasPercent = text.contains(u'%');
    const bool hasPlus = plusAsSpace && text.contains(u'+');
    // With nothing to decode, the text is returned as it is, without building bytes.
    if (!hasPercent && !hasPlus)
        return text.toString();

    QByteArray bytes;
    bytes.reserve(text.size());
    // runStart marks the start of the plain run not yet copied; flush appends that run as UTF-8,
    // so multibyte characters keep all their bytes.
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes += text.sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            if (escapeAt(text, i)) {
                flush(i);
                // For example, "%C3%A9" gives the bytes 0xC3 0xA9, which later decode to one
                // character, while a lone "%FF" makes StrictUtf8 fail and the result is nothing.
                bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
                // The two digits are skipped, and the next run starts after them.
                runStart = i + 1;
            } else if (strict) {
                return std::nullopt;
            }
        } else if (plusAsSpace && c == u'+') {
            flush(i);
            bytes += ' ';
            runStart = i + 1;
        }
    }
    flush(text.size());
    return StrictUtf8::decode(bytes);
}

} // namespace

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // isHexDigit relies on -1 as the mark of any other character.
    return -1;
}

bool isHexDigit(QChar c)
{
    return hexValue(c) >= 0;
}

bool isUnreserved(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == '_' || u == '~';
}

bool isSubDelimiter(QChar c)
{
    switch (c.unicode()) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

std::optional<QString> decodeLenient(QStringView text, bool plusAsSpace)
{
    return decode(text, plusAsSpace, false);
}

std::optional<QString> decodeStrict(QStringView text)
{
    return decode(text, false, true);
}

QByteArray encodeLenientPart(QStringView text, bool allowSlashAndQuestion)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool plain = isUnreserved(c) || isSubDelimiter(c) || c == u':' || c == u'@' ||
                           (allowSlashAndQuestion && (c == u'/' || c == u'?'));
        // An existing escape is copied so that encoding a part twice does not escape it again; a
        // "%" that starts no escape falls through and becomes "%25".
        if (plain || (c == u'%' && escapeAt(text, i))) {
            out += char(c.unicode());
            continue;
        }
        // One character, or a surrogate pair, as UTF-8 bytes.
        const qsizetype length =
            (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        for (const char byte : text.sliced(i, length).toUtf8()) {
            out += '%';
            // Each byte is written as two upper-case digits, so "é" becomes "%C3%A9".
            out += hex[(static_cast<unsigned char>(byte) >> 4) & 0xF];
            out += hex[static_cast<unsigned char>(byte) & 0xF];
        }
        // The loop's own increment then steps past the second half of a pair.
        i += length - 1;
    }
    return out;
}

} // namespace PercentEncoding
